// The saved-recipe panel under "我的配方": save the current style, import a code, and the list.
import { Fragment, useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { BookmarkPlus, Check, Copy, FileDown, Import, Trash2, X } from 'lucide-react';
import { findTheme } from '../../engine/catalog/themes';
import type { FontEntry } from '../../engine/fonts';
import { ambientGradientIdOf } from '../../engine/prefs';
import { resolveBackground } from '../../engine/background';
import { RECIPE_NAME_MAX_UNITS, type Recipe } from '../../engine/recipe';
import { recipeName } from './changers';
import { recipesText, shareCode, styleKey } from './recipe-codes';
import type { SaveOutcome } from './use-looks';
import { claimSession, keepSessionPart, sessionChanged } from '../storage/session-keeper';
import './gallery.css';

export type RecipeForm = 'save' | 'import' | null;
export const SHARE_FEEDBACK_MS = 1500;
const UNLISTED_FONT_NAME = '霞鹜文楷';

export interface SavedRecipesProps {
  recipes: readonly Recipe[];
  activeRecipeId: string | null;
  /** The style on screen (`styleKey`): the active recipe is marked only while it is still the one shown. */
  currentStyle: string;
  themeId: string;
  fonts: readonly FontEntry[];
  form: RecipeForm;
  onForm(form: RecipeForm): void;
  onSave(name: string, replace?: boolean): SaveOutcome;
  onImport(code: string): boolean;
  onApply(recipe: Recipe): void;
  onDelete(id: string): void;
  /** False when the clipboard refused: the code is then shown for copying by hand. */
  onShare(recipe: Recipe): Promise<boolean>;
  onExport(recipes: readonly Recipe[]): Promise<boolean>;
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
  /** A field of several lines (Shift+Enter starts a new one); Enter still submits. */
  kind: 'save' | 'import';
  multiline?: boolean;
  submitLabel: string;
  closeLabel: string;
  canSubmit(text: string): boolean;
  /** True when the field should be emptied and the form closed. */
  onSubmit(text: string): boolean;
  onClose(): void;
}) {
  // A half-typed name or code is part of the session.
  const [text, setText] = useState(() => {
    const saved = claimSession('recipe-text').recipeForm;
    return saved?.kind === props.kind ? saved.text : '';
  });
  const typed = useRef(text);
  typed.current = text;
  useEffect(() => keepSessionPart('recipe', () => ({ recipeForm: { kind: props.kind, text: typed.current } })), [props.kind]);
  useEffect(sessionChanged, [text]);
  const field = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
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
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      submit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      props.onClose();
    }
  };
  const Field = props.multiline ? 'textarea' : 'input';
  return (
    <div className="recipe-form">
      <Field
        ref={field}
        className={`pv-input${props.multiline ? ' recipe-code-input' : ''}`}
        value={text}
        maxLength={props.maxLength}
        placeholder={props.placeholder}
        rows={props.multiline ? 2 : undefined}
        onChange={(e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => setText(e.target.value)}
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

/** Codes the clipboard would not take, shown selected for copying by hand. */
function ManualCopy({ text, label, onClose }: { text: string; label: string; onClose(): void }) {
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.select(), [text]);
  return (
    <div className="recipe-manual" data-testid="recipe-manual-copy">
      <div className="recipe-manual-head">
        <span>剪贴板不可用，请手动复制{label}：</span>
        <button type="button" className="recipe-icon" aria-label="收起配方码" onClick={onClose}>
          <X size={13} />
        </button>
      </div>
      <textarea ref={field} className="pv-input recipe-code-input" readOnly value={text} rows={3} onFocus={(e) => e.currentTarget.select()} />
    </div>
  );
}

export function SavedRecipes(props: SavedRecipesProps) {
  const { recipes, activeRecipeId, currentStyle, fonts, form, onForm } = props;
  const [sharedId, setSharedId] = useState<string | null>(null);
  // Codes to copy by hand: one recipe's (by id) or every recipe's ('all').
  const [manual, setManual] = useState<{ id: string; text: string } | null>(null);
  // A name already in use waits for "替换".
  const [replacing, setReplacing] = useState<string | null>(null);
  useEffect(() => {
    if (!sharedId) return;
    const timer = setTimeout(() => setSharedId(null), SHARE_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [sharedId]);
  useEffect(() => {
    if (form !== 'save') setReplacing(null);
  }, [form]);
  const themeName = findTheme(props.themeId).name;

  const share = async (recipe: Recipe) => {
    setManual(null);
    if (await props.onShare(recipe)) setSharedId(recipe.id);
    else setManual({ id: recipe.id, text: shareCode(recipe) });
  };
  const exportAll = async () => {
    setManual(null);
    if (!(await props.onExport(recipes))) setManual({ id: 'all', text: recipesText(recipes) });
  };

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
          kind="save"
          placeholder={`配方名称（默认：${themeName}）`}
          maxLength={RECIPE_NAME_MAX_UNITS}
          submitLabel="保存"
          closeLabel="取消收藏配方"
          canSubmit={() => true}
          onSubmit={(name) => {
            const outcome = props.onSave(name);
            setReplacing(outcome === 'name-taken' ? name : null);
            return outcome !== 'name-taken';
          }}
          onClose={() => onForm(null)}
        />
      )}
      {form === 'save' && replacing !== null && (
        <div className="recipe-confirm" role="alert" data-testid="recipe-replace">
          <span>已有名为「{recipeName(replacing, props.themeId)}」的配方，替换它吗？</span>
          <button
            type="button"
            className="recipe-submit"
            onClick={() => {
              props.onSave(replacing, true);
              setReplacing(null);
              onForm(null);
            }}
          >
            替换
          </button>
          <button type="button" className="recipe-icon" aria-label="不替换" onClick={() => setReplacing(null)}>
            <X size={13} />
          </button>
        </div>
      )}
      {form === 'import' && (
        <FormRow
          kind="import"
          placeholder="粘贴 TESSARO:v1:... 配方码"
          multiline
          submitLabel="导入"
          closeLabel="取消导入配方"
          canSubmit={(code) => code.trim() !== ''}
          onSubmit={props.onImport}
          onClose={() => onForm(null)}
        />
      )}
      {manual?.id === 'all' && <ManualCopy text={manual.text} label="全部配方码（一行一个）" onClose={() => setManual(null)} />}
      {recipes.length === 0 ? (
        <div className="recipes-empty">
          <p>还没有收藏个人配方</p>
          <p className="recipes-hint">点上方「收藏当前风格」可随时保存并生成缩略卡片与分享码</p>
        </div>
      ) : (
        <ul className="recipe-list">
          {recipes.map((recipe) => {
            const active = recipe.id === activeRecipeId && styleKey(recipe) === currentStyle;
            const font = fonts.find((f) => f.id === recipe.fontId)?.name ?? UNLISTED_FONT_NAME;
            const metaParts = [findTheme(recipe.themeId).name, font, recipe.ratioId];
            const meta = metaParts.join(' · ');
            return (
              <li key={recipe.id} className={`recipe${active ? ' on' : ''}`} data-recipe-id={recipe.id} aria-current={active || undefined}>
                <div className="recipe-row">
                  <button type="button" className="recipe-main" title={`${recipe.name}\n${meta}`} onClick={() => props.onApply(recipe)}>
                    <Swatch recipe={recipe} />
                    <span className="recipe-words">
                      <span className="recipe-name">
                        <span className="recipe-name-text">{recipe.name}</span>
                        {active && <Check size={12} className="recipe-check" aria-label="当前配方" />}
                      </span>
                      <span className="recipe-meta">
                        {metaParts.map((part, i) => (
                          <Fragment key={i}>
                            {i > 0 && ' · '}
                            <span className="recipe-meta-part">{part}</span>
                          </Fragment>
                        ))}
                      </span>
                    </span>
                  </button>
                  <button type="button" className="recipe-share" onClick={() => void share(recipe)}>
                    {sharedId === recipe.id ? <Check size={12} /> : <Copy size={12} />}
                    {sharedId === recipe.id ? '已复制' : '复制分享码'}
                  </button>
                  <button type="button" className="recipe-icon danger" aria-label={`删除配方 ${recipe.name}`} onClick={() => props.onDelete(recipe.id)}>
                    <Trash2 size={13} />
                  </button>
                </div>
                {manual?.id === recipe.id && <ManualCopy text={manual.text} label="配方码" onClose={() => setManual(null)} />}
              </li>
            );
          })}
        </ul>
      )}
      {recipes.length > 0 && (
        <button type="button" className="recipe-toggle recipe-export" onClick={() => void exportAll()}>
          <FileDown size={13} /> 导出全部配方码
        </button>
      )}
    </div>
  );
}
