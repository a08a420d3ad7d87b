// The colour picker's rules, apart from its drawing.
import { hexToHsv, normalizeHex, type Hsv } from '../../../engine';

export const PICKER_FALLBACK = '#EFE7D8';
export const PICKER_SWATCHES = ['#F7F4EC', '#F5F4FA', '#8B4CF7', '#02CBDA', '#EC5FA8', '#002FA7', '#8C2318', '#121316'] as const;
export const HEX_FIELD_MAX = 7;
export const MAX_HUE = 359.9;

export function pickerColour(given: unknown): string {
  return normalizeHex(given) ?? PICKER_FALLBACK;
}

/** HSV of a colour; a grey, white or black keeps the hue the picker had. */
export function hsvOf(colour: string, currentHue?: number): Hsv {
  const hsv = hexToHsv(colour);
  if (currentHue !== undefined && (hsv.s === 0 || hsv.v === 0)) return { ...hsv, h: currentHue };
  return hsv;
}

/** While typing: six hex digits (a leading "#" allowed) are adopted at once. */
export function typedColour(text: string): string | null {
  const digits = text.startsWith('#') ? text.slice(1) : text;
  return /^[0-9a-f]{6}$/i.test(digits) ? '#' + digits.toUpperCase() : null;
}

/** On leaving the field: a valid colour (three-digit forms too) or null for a text to discard. */
export function leftColour(text: string): string | null {
  return normalizeHex(text);
}

export function clampUnit(x: number): number {
  return Math.min(1, Math.max(0, x));
}
