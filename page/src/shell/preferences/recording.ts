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
  | { kind: 'accelerator'; accelerator: string };

/** The host accelerator of a press: "CmdOrCtrl", "Control" (Apple only), "Alt", "Shift", then the key. */
export function acceleratorPress(event: KeyLike, apple: boolean): AcceleratorPress {
  if (event.key === 'Escape' || event.key === 'Esc') return { kind: 'stop' };
  const key = keyPartOf(event);
  if (!key) return { kind: 'wait' };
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
