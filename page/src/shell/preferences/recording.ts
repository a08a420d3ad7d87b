// What one key press means while a shortcut is being recorded: the global capture
// shortcut (an accelerator for the host) or an in-studio action (a combo).
import {
  comboOf, effectiveKeys, keyPartOf, RESERVED_COMBOS, SHORTCUT_ACTIONS,
  type KeyLike, type ShortcutAction, type ShortcutOverrides,
} from '../frame/keys';

export const MODIFIER_REQUIRED = '全局划词快捷键需要至少包含一个修饰键（如 ⌘ / ⌥ / ⌃）';

export type AcceleratorPress =
  | { kind: 'stop' } // Esc
  | { kind: 'wait' } // a modifier alone
  | { kind: 'needs-modifier' }
  | { kind: 'unsupported'; key: string } // a key the host cannot register
  | { kind: 'accelerator'; accelerator: string };

// Keys told apart by their physical place: the keypad, and punctuation whose character
// changes with Shift.
const ACCELERATOR_CODES: Record<string, string> = {
  NumpadDecimal: 'NumDec', NumpadAdd: 'NumAdd', NumpadSubtract: 'NumSub', NumpadMultiply: 'NumMult', NumpadDivide: 'NumDiv',
  NumpadEnter: 'Enter', Semicolon: ';', Quote: "'", Backquote: '`',
};
// Key names of the browser that the host spells differently or that it knows as they are.
const ACCELERATOR_KEYS: Record<string, string> = {
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
  Space: 'Space', Enter: 'Enter', Tab: 'Tab', Backspace: 'Backspace', Delete: 'Delete', Insert: 'Insert',
  Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown',
  NumLock: 'NumLock', ScrollLock: 'ScrollLock', PrintScreen: 'PrintScreen',
  AudioVolumeUp: 'VolumeUp', AudioVolumeDown: 'VolumeDown', AudioVolumeMute: 'VolumeMute',
  MediaTrackNext: 'MediaNextTrack', MediaTrackPrevious: 'MediaPreviousTrack', MediaStop: 'MediaStop', MediaPlayPause: 'MediaPlayPause',
};

/** The key part of an accelerator in the host's key names; null for a lone modifier, '' for a key the host has no name for. */
function acceleratorKeyOf(event: KeyLike): string | null {
  const numpadDigit = /^Numpad([0-9])$/.exec(event.code || '');
  if (numpadDigit) return `Num${numpadDigit[1]}`;
  if (ACCELERATOR_CODES[event.code]) return ACCELERATOR_CODES[event.code];
  const key = keyPartOf(event);
  if (!key) return null;
  if (/^[A-Z0-9,./\\[\]\-=]$/.test(key)) return key;
  const f = /^F([1-9][0-9]?)$/.exec(key);
  if (f && Number(f[1]) <= 24) return key;
  return ACCELERATOR_KEYS[key] ?? '';
}

/** The host accelerator of a press: "CmdOrCtrl", "Control" (Apple only), "Alt", "Shift", then the key. */
export function acceleratorPress(event: KeyLike, apple: boolean): AcceleratorPress {
  if (event.key === 'Escape' || event.key === 'Esc') return { kind: 'stop' };
  const key = acceleratorKeyOf(event);
  if (key === null) return { kind: 'wait' };
  if (key === '') return { kind: 'unsupported', key: event.key || event.code };
  const command = apple ? event.metaKey : event.ctrlKey;
  const control = apple && event.ctrlKey;
  if (!command && !control && !event.altKey) return { kind: 'needs-modifier' };
  const parts: string[] = [];
  if (command) parts.push('CmdOrCtrl');
  if (control) parts.push('Control');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(key);
  return { kind: 'accelerator', accelerator: parts.join('+') };
}

const MODIFIER_NAMES: Record<string, string> = {
  alt: 'alt', option: 'alt', altgr: 'alt', ctrl: 'ctrl', control: 'ctrl', cmdorctrl: 'ctrl', commandorcontrol: 'ctrl',
  shift: 'shift', cmd: 'super', command: 'super', super: 'super', meta: 'super', win: 'super',
};
const KEY_ALIASES: Record<string, string> = { '+': 'plus', del: 'delete', ins: 'insert', return: 'enter', esc: 'escape' };

/** The keys an accelerator names, in one spelling ("ctrl+alt+p"); null when it is not an accelerator. */
function acceleratorKeys(accelerator: string): string | null {
  const parts = accelerator.split('+').map((p) => p.trim());
  let key = parts.pop() ?? '';
  // "Ctrl++" and "+" name the plus key.
  if (key === '' && parts.length && parts[parts.length - 1] === '') {
    parts.pop();
    key = '+';
  }
  if (!key) return null;
  const mods = new Set<string>();
  for (const p of parts) {
    const m = MODIFIER_NAMES[p.toLowerCase()];
    if (!m) return null;
    mods.add(m);
  }
  const k = key.toLowerCase();
  return [...['ctrl', 'alt', 'shift', 'super'].filter((m) => mods.has(m)), KEY_ALIASES[k] ?? k].join('+');
}

/** Whether two accelerators name the same keys ("CmdOrCtrl+Alt+P" and "Alt+CmdOrCtrl+P" do). */
export function sameAccelerator(a: string, b: string): boolean {
  const keys = acceleratorKeys(a);
  return keys !== null && keys === acceleratorKeys(b);
}

export type StudioPress =
  | { kind: 'stop' }
  | { kind: 'wait' }
  | { kind: 'unbind'; overrides: ShortcutOverrides }
  | { kind: 'reserved'; combo: string }
  | { kind: 'occupied'; combo: string; by: ShortcutAction }
  | { kind: 'bound'; overrides: ShortcutOverrides };

/** A press while recording the keys of action `id`. */
export function studioPress(event: KeyLike, id: string, overrides: ShortcutOverrides, apple: boolean): StudioPress {
  if (event.key === 'Escape' || event.key === 'Esc') return { kind: 'stop' };
  if (event.key === 'Backspace' || event.key === 'Delete') return { kind: 'unbind', overrides: { ...overrides, [id]: [] } };
  const combo = comboOf(event, apple);
  if (!combo) return { kind: 'wait' };
  if (RESERVED_COMBOS.includes(combo)) return { kind: 'reserved', combo };
  const by = SHORTCUT_ACTIONS.find((a) => a.id !== id && effectiveKeys(a, overrides).includes(combo));
  if (by) return { kind: 'occupied', combo, by };
  return { kind: 'bound', overrides: { ...overrides, [id]: [combo] } };
}

/** "改给这里用": action `id` takes `combo`, which action `from` gives up. */
export function takeCombo(overrides: ShortcutOverrides, id: string, from: ShortcutAction, combo: string): ShortcutOverrides {
  return { ...overrides, [id]: [combo], [from.id]: effectiveKeys(from, overrides).filter((k) => k !== combo) };
}

/** Whether the action's override differs from its default keys (its reset button shows then). */
export function isCustomised(action: ShortcutAction, overrides: ShortcutOverrides): boolean {
  if (!Object.prototype.hasOwnProperty.call(overrides, action.id)) return false;
  const keys = overrides[action.id] ?? [];
  return keys.length !== action.keys.length || keys.some((k, i) => k !== action.keys[i]);
}

export function withoutOverride(overrides: ShortcutOverrides, id: string): ShortcutOverrides {
  const next = { ...overrides };
  delete next[id];
  return next;
}
