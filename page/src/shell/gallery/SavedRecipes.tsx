// The saved-recipe panel under "我的配方": save the current style, import a code, and the list.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { BookmarkPlus, Check, Copy, Import, Trash2, X } from 'lucide-react';
import { findTheme } from '../../engine/catalog/themes';
import type { FontEntry } from '../../engine/fonts';
import { ambientGradientIdOf } from '../../engine/prefs';
import { resolveBackground } from '../../engine/background';
import { RECIPE_NAME_MAX_UNITS, type Recipe } from '../../engine/recipe';
import './gallery.css';

export type RecipeForm = 'save' | 'import' | null;
export const SHARE_FEEDBACK_MS = 1500;
const UNLISTED_FONT_NAME = '霞鹜文楷';

export interface SavedRecipesProps {
  recipes: readonly Recipe[];
  activeRecipeId: string | null;
  themeId: string;
  fonts: readonly FontEntry[];
  form: RecipeForm;
  onForm(form: RecipeForm): void;
  onSave(name: string): void;
  onImport(code: string): boolean;
  onApply(recipe: Recipe): void;
  onDelete(id: string): void;
  onShare(recipe: Recipe): void;
}

/** The recipe's ground as CSS: its own background, or its theme's. */
function swatchBackground(recipe: Recipe): string {
  const theme = findTheme(recipe.themeId);
  const resolved = resolveBackground({ background: recipe.background, ambientGradientId: ambientGradientIdOf(recipe.background) });
  switch (resolved?.kind) {
    case 'solid':
      return resolved.color;
    case 'gradient':
      return `linear-gradient(${resolved.angle}deg, ${[resolved.from, resolved.via, resolved.to].filter(Boolean).join(', ')})`;
    case 'mesh': {
      const [a, b, c] = resolved.meshColors;
      return `radial-gradient(circle at 20% 20%, ${a}, transparent 60%), radial-gradient(circle at 85% 30%, ${b}, transparent 55%), radial-gradient(circle at 50% 95%, ${c}, transparent 60%), ${resolved.bg}`;
    }
    case 'scene':
      return resolved.bg;
    default:
      return theme.bg2 ? `linear-gradient(135deg, ${theme.bg}, ${theme.bg2})` : theme.bg;
  }
}

function Swatch({ recipe }: { recipe: Recipe }) {
  const theme = findTheme(recipe.themeId);
  return (
    <span className="recipe-swatch" style={{ background: swatchBackground(recipe) }}>
      {theme.surface && <span className="recipe-swatch-card" style={{ background: theme.surface }} />}
      <span className="recipe-swatch-accent" style={{ background: recipe.accentOverride || theme.accent }} />
    </span>
  );
}

function FormRow(props: {
  placeholder: string;
  maxLength?: number;
  submitLabel: string;
  closeLabel: string;
  canSubmit(text: string): boolean;
  /** True when the field should be emptied and the form closed. */
  onSubmit(text: string): boolean;
  onClose(): void;
}) {
  const [text, setText] = useState('');
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const submit = () => {
    if (!props.canSubmit(text)) return;
    if (props.onSubmit(text)) {
      setText('');
      props.onClose();
    }
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      props.onClose();
    }
  };
  return (
    <div className="recipe-form">
      <input
        ref={field}
        className="pv-input"
        value={text}
        maxLength={props.maxLength}
        placeholder={props.placeholder}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <button type="button" className="recipe-submit" disabled={!props.canSubmit(text)} onClick={submit}>
        {props.submitLabel}
      </button>
      <button type="button" className="recipe-icon" aria-label={props.closeLabel} onClick={props.onClose}>
        <X size={14} />
      </button>
    </div>
  );
}

export function SavedRecipes(props: SavedRecipesProps) {
  const { recipes, activeRecipeId, fonts, form, onForm } = props;
  const [sharedId, setSharedId] = useState<string | null>(null);
  useEffect(() => {
    if (!sharedId) return;
    const timer = setTimeout(() => setSharedId(null), SHARE_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [sharedId]);
  const themeName = findTheme(props.themeId).name;

  return (
    <div className="recipes" data-testid="saved-recipes">
      <div className="recipe-buttons">
        <button type="button" className="recipe-toggle" aria-pressed={form === 'save'} onClick={() => onForm(form === 'save' ? null : 'save')}>
          <BookmarkPlus size={13} /> 收藏当前风格
        </button>
        <button type="button" className="recipe-toggle" aria-pressed={form === 'import'} onClick={() => onForm(form === 'import' ? null : 'import')}>
          <Import size={13} /> 导入配方码
        </button>
      </div>
      {form === 'save' && (
        <FormRow
          placeholder={`配方名称（默认：${themeName}）`}
          maxLength={RECIPE_NAME_MAX_UNITS}
          submitLabel="保存"
          closeLabel="取消收藏配方"
          canSubmit={() => true}
          onSubmit={(name) => {
            props.onSave(name);
            return true;
          }}
          onClose={() => onForm(null)}
        />
      )}
      {form === 'import' && (
        <FormRow
          placeholder="粘贴 TESSARO:v1:... 配方码"
          submitLabel="导入"
          closeLabel="取消导入配方"
          canSubmit={(code) => code.trim() !== ''}
          onSubmit={props.onImport}
          onClose={() => onForm(null)}
        />
      )}
      {recipes.length === 0 ? (
        <div className="recipes-empty">
          <p>还没有收藏个人配方</p>
          <p className="recipes-hint">点上方「收藏当前风格」可随时保存并生成缩略卡片与分享码</p>
        </div>
      ) : (
        <ul className="recipe-list">
          {recipes.map((recipe) => {
            const active = recipe.id === activeRecipeId;
            const font = fonts.find((f) => f.id === recipe.fontId)?.name ?? UNLISTED_FONT_NAME;
            return (
              <li key={recipe.id} className={`recipe${active ? ' on' : ''}`} data-recipe-id={recipe.id} aria-current={active || undefined}>
                <button type="button" className="recipe-main" onClick={() => props.onApply(recipe)}>
                  <Swatch recipe={recipe} />
                  <span className="recipe-words">
                    <span className="recipe-name">
                      <span className="recipe-name-text">{recipe.name}</span>
                      {active && <Check size={12} className="recipe-check" aria-label="当前配方" />}
                    </span>
                    <span className="recipe-meta">{`${findTheme(recipe.themeId).name} · ${font} · ${recipe.ratioId}`}</span>
                  </span>
                </button>
                <button
                  type="button"
                  className="recipe-share"
                  onClick={() => {
                    setSharedId(recipe.id);
                    props.onShare(recipe);
                  }}
                >
                  {sharedId === recipe.id ? <Check size={12} /> : <Copy size={12} />}
                  {sharedId === recipe.id ? '已复制' : '复制分享码'}
                </button>
                <button type="button" className="recipe-icon danger" aria-label={`删除配方 ${recipe.name}`} onClick={() => props.onDelete(recipe.id)}>
                  <Trash2 size={13} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
