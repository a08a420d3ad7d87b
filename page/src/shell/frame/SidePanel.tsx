import { Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as Tabs from '@radix-ui/react-tabs';
import { Editor } from '../editor/Editor';
import { prefsStyleKey } from '../gallery/recipe-codes';
import type { RecipeForm } from '../gallery/SavedRecipes';
import { ContentPanels, FontTab, StyleTab, TypographyTab } from '../panels/index';
import { Spinner } from '../panels/common/controls';
import type { Preview } from '../preview/preview';
import { useStudio } from '../studio';
import { onDemand } from './on-demand';
import { toast } from './toast';
import { claimSession, keepSessionPart, keptScroll, sessionChanged } from '../storage/session-keeper';

// Saved recipes show under one filter of the style tab; their code loads when first shown.
const { View: SavedRecipes } = onDemand(() => import('../gallery/SavedRecipes').then((m) => m.SavedRecipes));

const TABS = [
  { id: 'style', label: '版式' },
  { id: 'font', label: '字体' },
  { id: 'content', label: '内容' },
  { id: 'typography', label: '排版' },
] as const;

export function SidePanel({ preview }: { preview: Preview }) {
  const s = useStudio();
  const [recipeForm, setRecipeForm] = useState<RecipeForm>(null);
  const currentStyle = useMemo(() => prefsStyleKey(s.prefs), [s.prefs]);
  const [tab, setTab] = useState('style');
  const [opened, setOpened] = useState<ReadonlySet<string>>(() => new Set(['style']));
  const show = (value: string) => {
    setTab(value);
    setOpened((seen) => (seen.has(value) ? seen : new Set([...seen, value])));
  };
  const on = { tab, opened };
  // The open tab is part of the session.
  const shownTab = useRef(tab);
  shownTab.current = tab;
  useEffect(() => {
    if (!s.ready) return;
    const { panel, recipeForm: openForm } = claimSession('panel');
    if (TABS.some((t) => t.id === panel)) show(panel);
    if (openForm) setRecipeForm(openForm.kind);
    return keepSessionPart('panel', () => ({ panel: shownTab.current }));
  }, [s.ready]);
  useEffect(() => {
    if (s.ready) sessionChanged();
  }, [s.ready, tab]);
  const exportFolderLabel = (s.settings.exportDir ?? '').trim() || s.appInfo.defaultExportDir || '系统下载目录';
  return (
    <Tabs.Root className="side" value={tab} onValueChange={show}>
      <Tabs.List className="side-tabs" aria-label="面板">
        {TABS.map((t) => (
          <Tabs.Trigger key={t.id} value={t.id} className="side-tab">
            {t.label}
          </Tabs.Trigger>
        ))}
      </Tabs.List>
      <Panel value="style" {...on}>
        <StyleTab
          prefs={s.prefs}
          applyStyle={s.applyStyle}
          notify={toast.show}
          text={s.input.text}
          onSmartHighlight={s.runSmartHighlight}
          savedRecipes={s.savedRecipes}
          savedPanel={
            <Suspense fallback={<Spinner />}>
              <SavedRecipes
                recipes={s.savedRecipes}
                activeRecipeId={s.activeRecipeId}
                currentStyle={currentStyle}
                themeId={s.prefs.themeId}
                fonts={s.fonts}
                form={recipeForm}
                onForm={setRecipeForm}
                onSave={s.saveRecipe}
                onImport={s.importRecipeCode}
                onApply={s.applyRecipe}
                onDelete={s.deleteRecipe}
                onShare={s.shareRecipe}
                onExport={s.exportRecipes}
              />
            </Suspense>
          }
          onSaveRecipe={() => setRecipeForm('save')}
        />
      </Panel>
      <Panel value="font" {...on}>
        <FontTab
          prefs={s.prefs}
          applyStyle={s.applyStyle}
          notify={toast.show}
          importedFonts={s.importedFonts}
          setImportedFonts={(update) => s.setImportedFonts((fonts) => [...update(fonts)])}
          onUseFont={s.fontForAll}
          loadingFontId={preview.loadingFontId}
        />
      </Panel>
      <Panel value="content" {...on}>
        <Editor />
        <ContentPanels prefs={s.prefs} applyStyle={s.applyStyle} input={s.input} onInputChange={s.setInput} media={s.media} />
      </Panel>
      <Panel value="typography" {...on}>
        <TypographyTab
          prefs={s.prefs}
          applyStyle={s.applyStyle}
          autoSaveToDefault={!!s.settings.autoSaveToDefault}
          onAutoSaveChange={(value) => void s.persistSettings({ ...s.settings, autoSaveToDefault: value })}
          exportFolderLabel={exportFolderLabel}
          onOpenPreferences={() => s.openPrefs('general')}
        />
      </Panel>
    </Tabs.Root>
  );
}

/** A panel mounts when first shown and then stays, so filters, open sections and toggles survive a tab switch. */
function Panel({ value, tab, opened, children }: { value: string; tab: string; opened: ReadonlySet<string>; children: ReactNode }) {
  return (
    <Tabs.Content value={value} className="side-body" forceMount hidden={tab !== value} ref={keptScroll(`side:${value}`)}>
      {opened.has(value) && children}
    </Tabs.Content>
  );
}
