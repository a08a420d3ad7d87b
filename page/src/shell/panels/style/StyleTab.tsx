import type { ReactNode } from 'react';
import { TEXTURE_LOOKS, TEXTURE_LOOKS_TITLE, applyTextureLook, findTheme, isTextureLookActive, type Prefs, type Recipe } from '../../../engine';
import { DateField } from '../common/controls';
import type { ApplyStyle, Notify } from '../common/types';
import { BackgroundPanel } from './BackgroundPanel';
import { CraftPanel } from './CraftPanel';
import { RatioPicker } from './RatioPicker';
import { ThemePicker } from './ThemePicker';
import { chooseTheme } from './style-edits';

export interface StyleTabProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  notify: Notify;
  /** The deck text, to know whether it has highlights. */
  text: string;
  onSmartHighlight(): void;
  savedRecipes: readonly Recipe[];
  savedPanel?: ReactNode;
  onSaveRecipe?(): void;
}

export function StyleTab({ prefs, applyStyle, notify, text, onSmartHighlight, savedRecipes, savedPanel, onSaveRecipe }: StyleTabProps) {
  const theme = findTheme(prefs.themeId);
  return (
    <div className="pv-panel" data-testid="style-tab">
      <RatioPicker ratioId={prefs.ratioId} onChange={(ratioId) => applyStyle((p) => ({ ...p, ratioId }))} />
      <ThemePicker
        themeId={theme.id}
        recentThemes={prefs.recentThemes}
        savedRecipes={savedRecipes}
        onChoose={(id) => applyStyle((p) => chooseTheme(p, id))}
        savedPanel={savedPanel}
        onSaveRecipe={onSaveRecipe}
      />
      {theme.layout === 'calendar' && (
        <div className="pv-block">
          <DateField
            label="单向历刊头日期"
            value={prefs.author.customDate}
            onChange={(date) =>
              applyStyle((p) => {
                const author = { ...p.author, customDate: date };
                if (!date) delete author.customDate;
                return { ...p, author };
              })
            }
          />
        </div>
      )}
      <div className="pv-block">
        <div className="pv-block-title">{TEXTURE_LOOKS_TITLE}</div>
        <div className="pv-looks">
          {TEXTURE_LOOKS.map((look) => (
            <button
              key={look.id}
              type="button"
              className="pv-look"
              aria-pressed={isTextureLookActive(prefs.typography, look)}
              onClick={() => applyStyle((p) => ({ ...p, typography: applyTextureLook(p.typography, look) }))}
            >
              <span className="pv-look-name">{look.name}</span>
              <span className="pv-look-hint">{look.hint}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="pv-block">
        <div className="pv-block-title">高级细节微调</div>
        <BackgroundPanel prefs={prefs} applyStyle={applyStyle} />
        <CraftPanel prefs={prefs} applyStyle={applyStyle} notify={notify} text={text} onSmartHighlight={onSmartHighlight} />
      </div>
    </div>
  );
}
