import { useState, type ReactNode } from 'react';
import { Bookmark, Check } from 'lucide-react';
import { FEATURED_THEME_IDS, THEME_CATEGORIES, THEMES, findTheme, type Recipe, type Theme } from '../../../engine';
import { ThemeSwatch } from './ThemeSwatch';

export type ThemeFilter = 'featured' | 'recent' | 'saved' | 'all' | Theme['category'];

export interface ThemePickerProps {
  themeId: string;
  recentThemes: readonly string[];
  savedRecipes: readonly Recipe[];
  onChoose(themeId: string): void;
  /** The saved-recipe panel, shown under the `saved` filter. */
  savedPanel?: ReactNode;
  /** Opens the saved-recipe panel's save form. */
  onSaveRecipe?(): void;
}

function themesFor(filter: ThemeFilter, recent: readonly string[]): readonly Theme[] {
  switch (filter) {
    case 'featured':
      return FEATURED_THEME_IDS.map(findTheme);
    case 'recent':
      return recent.map(findTheme);
    case 'all':
    case 'saved':
      return THEMES;
    default:
      return THEMES.filter((theme) => theme.category === filter);
  }
}

export function ThemePicker({ themeId, recentThemes, savedRecipes, onChoose, savedPanel, onSaveRecipe }: ThemePickerProps) {
  const [filter, setFilter] = useState<ThemeFilter>('featured');
  const shown = filter === 'recent' && recentThemes.length === 0 ? 'featured' : filter;
  const chips: Array<{ id: ThemeFilter; label: string }> = [
    { id: 'featured', label: `精选 (${FEATURED_THEME_IDS.length})` },
    ...(recentThemes.length ? [{ id: 'recent' as const, label: `近期 (${recentThemes.length})` }] : []),
    { id: 'saved', label: `我的配方 (${savedRecipes.length})` },
    { id: 'all', label: `全部 (${THEMES.length})` },
    ...THEME_CATEGORIES.map((c) => ({ id: c.id, label: c.name })),
  ];
  return (
    <div className="pv-block">
      <div className="pv-block-title">
        <span>版式风格（共 {THEMES.length} 款）</span>
        <button
          type="button"
          className="pv-link"
          onClick={() => {
            setFilter('saved');
            onSaveRecipe?.();
          }}
        >
          <Bookmark size={12} /> 收藏当前配方
        </button>
      </div>
      <div className="pv-chips" role="group" aria-label="版式筛选">
        {chips.map((chip) => (
          <button key={chip.id} type="button" className="pv-filter" aria-pressed={chip.id === shown} onClick={() => setFilter(chip.id)}>
            {chip.label}
          </button>
        ))}
      </div>
      {shown === 'saved' ? (
        savedPanel
      ) : (
        <>
          <div className="pv-themes">
            {themesFor(shown, recentThemes).map((theme) => (
              <button
                key={theme.id}
                type="button"
                className="pv-theme"
                aria-pressed={theme.id === themeId}
                aria-label={theme.name}
                title={theme.description}
                data-theme-id={theme.id}
                onClick={() => onChoose(theme.id)}
              >
                <ThemeSwatch theme={theme} />
                {theme.id === themeId && <Check size={12} className="pv-theme-check" />}
                <span className="pv-theme-name">{theme.name}</span>
                <span className="pv-theme-tag">{theme.styleTag}</span>
              </button>
            ))}
          </div>
          {shown === 'featured' && (
            <button type="button" className="pv-link pv-more" onClick={() => setFilter('all')}>
              展开全部 {THEMES.length} 款版式 →
            </button>
          )}
        </>
      )}
    </div>
  );
}
