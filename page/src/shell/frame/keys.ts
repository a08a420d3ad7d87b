// In-studio shortcuts: the action table, combos built from key events, and how
// accelerators and combos are displayed.

export type ShortcutActionId =
  | 'aiStudio' | 'lookbook' | 'random' | 'prevTheme' | 'nextTheme' | 'copy' | 'download' | 'downloadZip' | 'settings';

export interface ShortcutAction {
  id: ShortcutActionId;
  label: string;
  group: string;
  keys: string[];
}

export type ShortcutOverrides = Partial<Record<string, string[]>>;

// Order matters: it is the lookup order and the display order.
export const SHORTCUT_ACTIONS: readonly ShortcutAction[] = [
  { id: 'aiStudio', label: 'AI 创作 / 小红书拆图', group: '创作与灵感', keys: ['Mod+K'] },
  { id: 'lookbook', label: '打开灵感画廊', group: '创作与灵感', keys: ['G'] },
  { id: 'random', label: '随机搭配灵感', group: '创作与灵感', keys: ['R'] },
  { id: 'prevTheme', label: '切换上一款版式', group: '创作与灵感', keys: ['['] },
  { id: 'nextTheme', label: '切换下一款版式', group: '创作与灵感', keys: [']'] },
  { id: 'copy', label: '复制当前海报', group: '导出与系统', keys: ['Mod+Shift+C'] },
  { id: 'download', label: '保存当前海报', group: '导出与系统', keys: ['Mod+S'] },
  { id: 'downloadZip', label: '导出全部多图到文件夹', group: '导出与系统', keys: ['Mod+Shift+S'] },
  { id: 'settings', label: '打开偏好设置', group: '导出与系统', keys: ['Mod+,'] },
];

export const RESERVED_COMBOS: readonly string[] = [
  'Mod+Q', 'Mod+W', 'Mod+H', 'Mod+M', 'Mod+C', 'Mod+V', 'Mod+X', 'Mod+A', 'Mod+Z', 'Mod+Shift+Z', 'Mod+Tab', 'Alt+F4',
  'Escape', 'Tab', 'Enter',
];

/** A stored overrides map read back: anything but an object of string lists reads as empty. */
export function normalizeOverrides(value: unknown): ShortcutOverrides {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: ShortcutOverrides = {};
  for (const [id, list] of Object.entries(value as Record<string, unknown>)) {
    if (Array.isArray(list)) out[id] = list.filter((k): k is string => typeof k === 'string' && k !== '');
  }
  return out;
}

export function effectiveKeys(action: ShortcutAction, overrides: ShortcutOverrides): string[] {
  return Object.prototype.hasOwnProperty.call(overrides, action.id) ? overrides[action.id] ?? [] : action.keys;
}

/** The first action whose effective keys hold the combo. */
export function findAction(combo: string, overrides: ShortcutOverrides): ShortcutAction | undefined {
  return SHORTCUT_ACTIONS.find((a) => effectiveKeys(a, overrides).includes(combo));
}

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'Fn']);
const PUNCTUATION_CODES: Record<string, string> = {
  Comma: ',', Period: '.', Slash: '/', Backslash: '\\', BracketLeft: '[', BracketRight: ']', Minus: '-', Equal: '=',
};

export interface KeyLike {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The key part of a combo: the physical letter, digit or punctuation key, else the key's name; null for a lone modifier. */
export function keyPartOf(event: KeyLike): string | null {
  if (MODIFIER_KEYS.has(event.key)) return null;
  let key: string;
  const code = event.code || '';
  if (/^Key[A-Z]$/.test(code)) key = code.slice(3);
  else if (/^Digit[0-9]$/.test(code)) key = code.slice(5);
  else if (PUNCTUATION_CODES[code]) key = PUNCTUATION_CODES[code];
  else if (event.key === ' ' || event.key === 'Spacebar') key = 'Space';
  else if (event.key === 'Esc') key = 'Escape';
  else key = event.key;
  if (!key) return null;
  return [...key].length === 1 ? key.toUpperCase() : key;
}

/** The combo of a key event, or null for a lone modifier. */
export function comboOf(event: KeyLike, apple: boolean): string | null {
  const key = keyPartOf(event);
  if (!key) return null;
  const parts: string[] = [];
  if (apple ? event.metaKey : event.ctrlKey) parts.push('Mod');
  if (!apple && event.metaKey) parts.push('Meta');
  if (apple && event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}

/** Whether a combo holds a modifier that makes it fire while typing. */
export function comboHasCommandModifier(combo: string): boolean {
  const parts = combo.split('+');
  return parts.slice(0, -1).some((p) => p === 'Mod' || p === 'Ctrl' || p === 'Alt' || p === 'Meta');
}

/** "Alt+CmdOrCtrl+P" → "⌥⌘P", on every platform. */
export function acceleratorDisplay(accelerator: string): string {
  const parts = accelerator.split('+').map((p) => p.trim()).filter(Boolean);
  let ctrl = false;
  let alt = false;
  let shift = false;
  let cmd = false;
  const keys: string[] = [];
  for (const part of parts) {
    if (part === 'Control' || part === 'Ctrl') ctrl = true;
    else if (part === 'Option' || part === 'Alt') alt = true;
    else if (part === 'Shift') shift = true;
    else if (['CmdOrCtrl', 'CommandOrControl', 'Command', 'Cmd', 'Super'].includes(part)) cmd = true;
    else keys.push(part);
  }
  return (ctrl ? '⌃' : '') + (alt ? '⌥' : '') + (shift ? '⇧' : '') + (cmd ? '⌘' : '') + keys.join('+');
}

const SHARED_NAMES: Record<string, string> = {
  ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓', Escape: 'Esc', Backspace: '⌫', Space: 'Space',
};
const APPLE_MODIFIERS: Record<string, string> = { Mod: '⌘', Ctrl: '⌃', Alt: '⌥', Shift: '⇧' };
const OTHER_MODIFIERS: Record<string, string> = { Mod: 'Ctrl', Ctrl: 'Ctrl', Alt: 'Alt', Shift: 'Shift' };

/** How an in-studio combo is shown: "Mod+Shift+S" is ⌘⇧S on Apple systems, "Ctrl+Shift+S" elsewhere. */
export function comboDisplay(combo: string, apple: boolean): string {
  const parts = combo.split('+');
  // "Mod++" ends with two empty parts: the key is "+".
  if (parts.length > 1 && parts[parts.length - 1] === '') {
    parts.pop();
    if (parts.length && parts[parts.length - 1] === '') parts.pop();
    parts.push('+');
  }
  const names = apple ? APPLE_MODIFIERS : OTHER_MODIFIERS;
  const shown = parts.map((p) => names[p] ?? SHARED_NAMES[p] ?? p);
  return shown.join(apple ? '' : '+');
}
