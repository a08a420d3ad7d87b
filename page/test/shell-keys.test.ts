// Combos from key events, their display, accelerators, and the version order.
import { describe, expect, it } from 'vitest';
import { acceleratorDisplay, comboDisplay, comboHasCommandModifier, comboOf, findAction, normalizeOverrides } from '../src/shell/frame/keys';
import { isNewerVersion } from '../src/shell/frame/version';

const key = (code: string, k: string, mods: Partial<{ meta: boolean; ctrl: boolean; alt: boolean; shift: boolean }> = {}) => ({
  code, key: k, metaKey: !!mods.meta, ctrlKey: !!mods.ctrl, altKey: !!mods.alt, shiftKey: !!mods.shift,
});

describe('comboOf', () => {
  it.each([
    [key('KeyS', 's', { ctrl: true }), false, 'Mod+S'],
    [key('KeyS', 's', { meta: true }), true, 'Mod+S'],
    [key('KeyS', 'S', { ctrl: true, shift: true }), false, 'Mod+Shift+S'],
    [key('KeyR', 'r', { meta: true }), false, 'Meta+R'],
    [key('KeyR', 'r', { ctrl: true }), true, 'Ctrl+R'],
    [key('KeyR', '®', { alt: true }), true, 'Alt+R'],
    [key('Comma', ',', { ctrl: true }), false, 'Mod+,'],
    [key('BracketLeft', '{', { shift: true }), false, 'Shift+['],
    [key('Digit3', '#', { shift: true }), false, 'Shift+3'],
    [key('Space', ' '), false, 'Space'],
    [key('', 'Esc'), false, 'Escape'],
    [key('F5', 'F5'), false, 'F5'],
    [key('NumpadAdd', '+'), false, '+'],
  ])('%o (apple %s) → %s', (event, apple, combo) => {
    expect(comboOf(event, apple)).toBe(combo);
  });

  it('has no combo for a lone modifier', () => {
    for (const k of ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'Fn']) expect(comboOf(key('', k), false)).toBeNull();
  });

  it('fires while typing only with a command modifier', () => {
    expect(comboHasCommandModifier('Alt+R')).toBe(true);
    expect(comboHasCommandModifier('Shift+R')).toBe(false);
    expect(comboHasCommandModifier('R')).toBe(false);
  });
});

describe('action lookup with overrides', () => {
  it('uses defaults, exact override lists and unbound actions', () => {
    expect(findAction('Mod+S', {})?.id).toBe('download');
    expect(findAction('G', {})?.id).toBe('lookbook');
    const overrides = normalizeOverrides({ download: [], random: ['Alt+R'], copy: 'nope' });
    expect(findAction('Mod+S', overrides)).toBeUndefined();
    expect(findAction('R', overrides)).toBeUndefined();
    expect(findAction('Alt+R', overrides)?.id).toBe('random');
    expect(findAction('Mod+Shift+C', overrides)?.id).toBe('copy');
    expect(normalizeOverrides([1, 2])).toEqual({});
    expect(normalizeOverrides('x')).toEqual({});
  });
});

describe('display', () => {
  it.each([
    ['Alt+CmdOrCtrl+P', '⌥⌘P'],
    ['CommandOrControl+Shift+Control+X', '⌃⇧⌘X'],
    [' Option + Super + F5 ', '⌥⌘F5'],
    ['Ctrl++', '⌃'],
  ])('accelerator %s → %s', (acc, shown) => {
    expect(acceleratorDisplay(acc)).toBe(shown);
  });

  it.each([
    ['Mod+Shift+S', true, '⌘⇧S'],
    ['Mod+Shift+S', false, 'Ctrl+Shift+S'],
    ['Ctrl+Alt+ArrowLeft', true, '⌃⌥←'],
    ['Alt+Escape', false, 'Alt+Esc'],
    ['Mod++', false, 'Ctrl++'],
    ['Mod++', true, '⌘+'],
    ['Space', false, 'Space'],
    ['Backspace', true, '⌫'],
  ])('combo %s (apple %s) → %s', (combo, apple, shown) => {
    expect(comboDisplay(combo, apple)).toBe(shown);
  });
});

describe('version order', () => {
  it.each([
    ['0.5.1', '0.4.9', true],
    ['0.4.9', '0.5.1', false],
    ['0.5.1', '0.5.1-beta', false],
    ['v1.2', '1.1.9', true],
    ['1.2', '1.2.0', false],
    ['1.2.3.4', '0.1', false],
    ['0.1', '1.2.3.4', false],
    ['1.10.0', '1.9.0', true],
    ['', '0.1', false],
  ])('%s newer than %s: %s', (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });
});
