import { useState } from 'react';
import * as Tabs from '@radix-ui/react-tabs';
import { Editor } from './Editor';
import { SavedRecipes, type RecipeForm } from './gallery/SavedRecipes';
import { ContentPanels, FontTab, StyleTab, TypographyTab } from './panels/index';
import type { Preview } from './preview';
import { useStudio } from './studio';
import { toast } from './toast';

const TABS = [
  { id: 'style', label: '版式' },
  { id: 'font', label: '字体' },
  { id: 'content', label: '内容' },
  { id: 'typography', label: '排版' },
] as const;

export function SidePanel({ preview }: { preview: Preview }) {
  const s = useStudio();
  const [recipeForm, setRecipeForm] = useState<RecipeForm>(null);
  // Panels stay mounted so filters, open sections and toggles survive a tab switch.
  const [tab, setTab] = useState<string>('style');
  const panel = (value: string) => ({ value, className: 'side-body', forceMount: true as const, hidden: tab !== value });
  const exportFolderLabel = (s.settings.exportDir ?? '').trim() || s.appInfo.defaultExportDir || '系统下载目录';
  return (
    <Tabs.Root className="side" value={tab} onValueChange={setTab}>
      <Tabs.List className="side-tabs" aria-label="面板">
        {TABS.map((t) => (
          <Tabs.Trigger key={t.id} value={t.id} className="side-tab">
            {t.label}
          </Tabs.Trigger>
        ))}
      </Tabs.List>
      <Tabs.Content {...panel('style')}>
        <StyleTab
          prefs={s.prefs}
          applyStyle={s.applyStyle}
          notify={toast.show}
          text={s.input.text}
          onSmartHighlight={s.runSmartHighlight}
          savedRecipes={s.savedRecipes}
          savedPanel={
            <SavedRecipes
              recipes={s.savedRecipes}
              activeRecipeId={s.activeRecipeId}
              themeId={s.prefs.themeId}
              fonts={s.fonts}
              form={recipeForm}
              onForm={setRecipeForm}
              onSave={s.saveRecipe}
              onImport={s.importRecipeCode}
              onApply={s.applyRecipe}
              onDelete={s.deleteRecipe}
              onShare={(recipe) => void s.shareRecipe(recipe)}
            />
          }
          onSaveRecipe={() => setRecipeForm('save')}
        />
      </Tabs.Content>
      <Tabs.Content {...panel('font')}>
        <FontTab
          prefs={s.prefs}
          applyStyle={s.applyStyle}
          notify={toast.show}
          importedFonts={s.importedFonts}
          setImportedFonts={(update) => s.setImportedFonts((fonts) => [...update(fonts)])}
          onUseFont={s.fontForAll}
          loadingFontId={preview.loadingFontId}
        />
      </Tabs.Content>
      <Tabs.Content {...panel('content')}>
        <Editor />
        <ContentPanels prefs={s.prefs} applyStyle={s.applyStyle} input={s.input} onInputChange={s.setInput} media={s.media} />
      </Tabs.Content>
      <Tabs.Content {...panel('typography')}>
        <TypographyTab
          prefs={s.prefs}
          applyStyle={s.applyStyle}
          autoSaveToDefault={!!s.settings.autoSaveToDefault}
          onAutoSaveChange={(value) => void s.persistSettings({ ...s.settings, autoSaveToDefault: value })}
          exportFolderLabel={exportFolderLabel}
          onOpenPreferences={() => s.openPrefs('general')}
        />
      </Tabs.Content>
    </Tabs.Root>
  );
}
