import { findMesh } from './catalog/meshes';
import type { TextureLook } from './catalog/textures';
import { isThemeId } from './catalog/themes';
import { normalizeHex } from './colour';
import {
  ALIGNS,
  PADDING_PRESETS,
  VERTICAL_ALIGNS,
  BACKGROUND_MODES,
  LIGHT_OVERLAYS,
  HIGHLIGHT_STYLES,
  DECOR_MARK_STYLES,
  CARD_SURFACES,
  CARD_ELEVATIONS,
  CARD_RADII,
  PAPER_TEXTURES,
  FRAME_PRESENTATIONS,
  SLIDE_NUMBER_STYLES,
  EXPORT_FORMATS,
  EXPORT_SCALES,
  SEAL_STYLES,
  QR_MODES,
  QR_PLACEMENTS,
  type DecorMarkStyle,
  type BackgroundSetting,
  type Typography,
  type AuthorInfo,
  type QrSettings,
  type Prefs,
} from './style-record';

export * from './style-record';

export const DEFAULT_BACKGROUND: BackgroundSetting = Object.freeze({
  mode: 'theme',
  solidColor: '#EFE7D8',
  gradientFrom: '#FDE2D4',
  gradientTo: '#E4D4F8',
  gradientAngle: 135,
});

export const DEFAULT_TYPOGRAPHY: Typography = Object.freeze({
  fontScale: 1.25,
  lineHeight: 2,
  letterSpacing: 0.5,
  align: 'theme',
  paddingPreset: 'normal',
  verticalAlign: 'center',
  background: DEFAULT_BACKGROUND,
  ambientGradientId: 'theme',
  lightOverlay: 'none',
  highlightStyle: 'pill',
  accentOverride: '',
  inkOverride: '',
  decorMarkStyle: 'theme',
  showDecorMark: true,
  cardSurface: 'theme',
  cardElevation: 'soft',
  cardRadius: 'theme',
  paperTexture: 'auto',
  framePresentation: 'flat',
  paperStack: false,
  bookmarkRibbon: false,
  watermarkGlyph: false,
  dropCap: false,
  carouselMode: false,
  slideNumberStyle: 'padded',
  panguSpacing: true,
  showAttribution: false,
  showKicker: false,
  transparentCard: false,
  exportFormat: 'png',
  exportScale: 2,
});

export const DEFAULT_AUTHOR: AuthorInfo = Object.freeze({
  enabled: false,
  name: '',
  handle: '',
  showDate: true,
  showReadingMeta: false,
  sealText: '',
  sealStyle: 'zhuwen',
});

export const DEFAULT_QR: QrSettings = Object.freeze({
  enabled: false,
  mode: 'text',
  content: '',
  caption: '',
  placement: 'last-slide',
});

export const DEFAULT_PREFS: Prefs = Object.freeze({
  enabled: true,
  showSelectionPill: true,
  themeId: 'gallery',
  fontId: 'lxgw-wenkai',
  ratioId: '3:4',
  typography: DEFAULT_TYPOGRAPHY,
  author: DEFAULT_AUTHOR,
  qrCode: DEFAULT_QR,
  recentThemes: Object.freeze([]) as unknown as string[],
  slideFontOverrides: Object.freeze({}),
});

export const MAX_RECENT_THEMES = 8;

/** Theme ids of earlier versions and the themes that replaced them. */
export const LEGACY_THEME_IDS: Readonly<Record<string, string>> = {
  paper: 'bookpage',
  magazine: 'broadsheet',
  glass: 'aurora-dawn',
  ink: 'washi',
  bookmark: 'forest',
  letterpress: 'letterpress',
  cinema: 'cinema',
  minimal: 'gallery',
};

export const CRAFT_RESET_MESSAGE = '已重置色彩、装饰与质感细节';

type PlainObject = Record<string, unknown>;

function isPlainObject(value: unknown): value is PlainObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function oneOf<T>(allowed: readonly T[], value: unknown, fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function bool(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

function finite(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function positive(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

function nonBlank(value: unknown, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

/** At most `max` UTF-16 units, never splitting a surrogate pair. */
export function cutUnits(text: string, max: number): string {
  if (text.length <= max) return text;
  const cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

function cutString(value: unknown, max: number): string {
  return typeof value === 'string' ? cutUnits(value, max) : '';
}

/** A stored theme id, mapped through the legacy ids; undefined when unknown. */
export function storedThemeId(value: unknown): string | undefined {
  if (isThemeId(value)) return value;
  if (typeof value === 'string' && Object.prototype.hasOwnProperty.call(LEGACY_THEME_IDS, value)) {
    return LEGACY_THEME_IDS[value];
  }
  return undefined;
}

function normalizeRecentThemes(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const result: string[] = [];
  for (const entry of value) {
    const id = storedThemeId(entry);
    if (id !== undefined && !result.includes(id)) result.push(id);
    if (result.length === MAX_RECENT_THEMES) break;
  }
  return result;
}

function normalizeSlideFontOverrides(value: unknown): Record<number, string> {
  const result: Record<number, string> = {};
  if (!isPlainObject(value)) return result;
  for (const [key, fontId] of Object.entries(value)) {
    if (!/^\d+$/.test(key) || typeof fontId !== 'string' || fontId.trim() === '') continue;
    const index = Number(key);
    if (Number.isSafeInteger(index)) result[index] = fontId.trim();
  }
  return result;
}

function normalizeAuthor(value: unknown): AuthorInfo {
  const stored = isPlainObject(value) ? value : {};
  const author: AuthorInfo = {
    enabled: bool(stored.enabled, false),
    name: cutString(stored.name, 32),
    handle: cutString(stored.handle, 40),
    showDate: bool(stored.showDate, true),
    showReadingMeta: bool(stored.showReadingMeta, false),
    sealText: typeof stored.sealText === 'string' ? Array.from(stored.sealText.trim()).slice(0, 4).join('') : '',
    sealStyle: oneOf(SEAL_STYLES, stored.sealStyle, 'zhuwen'),
  };
  const date = typeof stored.customDate === 'string' ? stored.customDate.trim() : '';
  if (/^\d{4}-\d{2}-\d{2}$/.test(date)) author.customDate = date;
  return author;
}

function normalizeQr(value: unknown): QrSettings {
  const stored = isPlainObject(value) ? value : {};
  return {
    enabled: bool(stored.enabled, false),
    mode: oneOf(QR_MODES, stored.mode, 'text'),
    content: cutString(stored.content, 512),
    caption: cutString(stored.caption, 20),
    placement: oneOf(QR_PLACEMENTS, stored.placement, 'last-slide'),
  };
}

/** A gradient angle reduced into [0, 360); negative angles wrap. */
export function normalizeAngle(value: unknown, fallback = 135): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  const angle = ((value % 360) + 360) % 360;
  return angle === 0 ? 0 : angle;
}

/** A stored background setting; anything that is not an object gives the default. */
export function normalizeBackground(value: unknown): BackgroundSetting {
  if (!isPlainObject(value)) return { ...DEFAULT_BACKGROUND };
  const background: BackgroundSetting = {
    mode: oneOf(BACKGROUND_MODES, value.mode, 'theme'),
    solidColor: normalizeHex(value.solidColor) ?? DEFAULT_BACKGROUND.solidColor,
    gradientFrom: normalizeHex(value.gradientFrom) ?? DEFAULT_BACKGROUND.gradientFrom,
    gradientTo: normalizeHex(value.gradientTo) ?? DEFAULT_BACKGROUND.gradientTo,
    gradientAngle: normalizeAngle(value.gradientAngle),
  };
  if (typeof value.presetId === 'string' && value.presetId !== '') background.presetId = value.presetId;
  const via = normalizeHex(value.gradientVia);
  if (via) background.gradientVia = via;
  return background;
}

/** The mesh id a background implies for `ambientGradientId`. */
export function ambientGradientIdOf(background: BackgroundSetting): string {
  return background.mode === 'mesh' && findMesh(background.presetId) ? (background.presetId as string) : 'theme';
}

/** Sets the derived fields from their sources; call after changing `background` or `decorMarkStyle`. */
export function syncDerivedFields(typography: Typography): Typography {
  return {
    ...typography,
    ambientGradientId: ambientGradientIdOf(typography.background),
    showDecorMark: typography.decorMarkStyle !== 'none',
  };
}

function normalizeTypography(value: unknown): Typography {
  const stored = isPlainObject(value) ? value : {};
  const d = DEFAULT_TYPOGRAPHY;
  let background: BackgroundSetting;
  if (stored.background !== undefined) {
    background = normalizeBackground(stored.background);
  } else if (findMesh(stored.ambientGradientId)) {
    background = { ...DEFAULT_BACKGROUND, mode: 'mesh', presetId: stored.ambientGradientId as string };
  } else {
    background = { ...DEFAULT_BACKGROUND };
  }
  const decorMarkStyle = DECOR_MARK_STYLES.includes(stored.decorMarkStyle as DecorMarkStyle)
    ? (stored.decorMarkStyle as DecorMarkStyle)
    : stored.showDecorMark === false
      ? 'none'
      : 'theme';
  return syncDerivedFields({
    fontScale: positive(stored.fontScale, d.fontScale),
    lineHeight: positive(stored.lineHeight, d.lineHeight),
    letterSpacing: finite(stored.letterSpacing, d.letterSpacing),
    align: oneOf(ALIGNS, stored.align, d.align),
    paddingPreset: oneOf(PADDING_PRESETS, stored.paddingPreset, d.paddingPreset),
    verticalAlign: oneOf(VERTICAL_ALIGNS, stored.verticalAlign, d.verticalAlign),
    background,
    ambientGradientId: 'theme',
    lightOverlay: oneOf(LIGHT_OVERLAYS, stored.lightOverlay, d.lightOverlay),
    highlightStyle: oneOf(HIGHLIGHT_STYLES, stored.highlightStyle, d.highlightStyle),
    accentOverride: normalizeHex(stored.accentOverride) ?? '',
    inkOverride: normalizeHex(stored.inkOverride) ?? '',
    decorMarkStyle,
    showDecorMark: true,
    cardSurface: oneOf(CARD_SURFACES, stored.cardSurface, d.cardSurface),
    cardElevation: oneOf(CARD_ELEVATIONS, stored.cardElevation, d.cardElevation),
    cardRadius: oneOf(CARD_RADII, stored.cardRadius, d.cardRadius),
    paperTexture: oneOf(PAPER_TEXTURES, stored.paperTexture, d.paperTexture),
    framePresentation: oneOf(FRAME_PRESENTATIONS, stored.framePresentation, d.framePresentation),
    paperStack: stored.paperStack === true,
    bookmarkRibbon: stored.bookmarkRibbon === true,
    watermarkGlyph: stored.watermarkGlyph === true,
    dropCap: stored.dropCap === true,
    carouselMode: stored.carouselMode === true,
    slideNumberStyle: oneOf(SLIDE_NUMBER_STYLES, stored.slideNumberStyle, d.slideNumberStyle),
    panguSpacing: bool(stored.panguSpacing, d.panguSpacing),
    showAttribution: stored.showAttribution === true,
    showKicker: stored.showKicker === true,
    transparentCard: stored.transparentCard === true,
    exportFormat: oneOf(EXPORT_FORMATS, stored.exportFormat, d.exportFormat),
    exportScale: oneOf(EXPORT_SCALES, stored.exportScale, d.exportScale),
  });
}

/** Reads a stored style record; nothing stored can make it fail. */
export function normalizePrefs(value: unknown): Prefs {
  const stored = isPlainObject(value) ? value : {};
  const enabled = bool(stored.enabled, bool(stored.showSelectionPill, true));
  return {
    enabled,
    showSelectionPill: enabled,
    themeId: storedThemeId(stored.themeId) ?? DEFAULT_PREFS.themeId,
    fontId: nonBlank(stored.fontId, DEFAULT_PREFS.fontId),
    ratioId: nonBlank(stored.ratioId, DEFAULT_PREFS.ratioId),
    typography: normalizeTypography(stored.typography),
    author: normalizeAuthor(stored.author),
    qrCode: normalizeQr(stored.qrCode),
    recentThemes: normalizeRecentThemes(stored.recentThemes),
    slideFontOverrides: normalizeSlideFontOverrides(stored.slideFontOverrides),
  };
}

/** Choosing a theme puts it first in the recent list. */
export function pushRecentTheme(recent: readonly string[], themeId: string): string[] {
  return [themeId, ...recent.filter((id) => id !== themeId)].slice(0, MAX_RECENT_THEMES);
}

export function applyTextureLook(typography: Typography, look: TextureLook): Typography {
  return {
    ...typography,
    lightOverlay: look.lightOverlay,
    paperTexture: look.paperTexture,
    cardSurface: look.cardSurface,
    highlightStyle: look.highlightStyle,
    cardElevation: look.cardElevation,
  };
}

export function isTextureLookActive(typography: Typography, look: TextureLook): boolean {
  return (
    typography.lightOverlay === look.lightOverlay &&
    typography.paperTexture === look.paperTexture &&
    typography.cardSurface === look.cardSurface &&
    typography.highlightStyle === look.highlightStyle &&
    typography.cardElevation === look.cardElevation
  );
}

/** Colours, decorations and texture details back to their defaults (the message is CRAFT_RESET_MESSAGE). */
export function resetCraftDetails(typography: Typography): Typography {
  const d = DEFAULT_TYPOGRAPHY;
  return {
    ...typography,
    accentOverride: d.accentOverride,
    inkOverride: d.inkOverride,
    decorMarkStyle: d.decorMarkStyle,
    showDecorMark: d.showDecorMark,
    lightOverlay: d.lightOverlay,
    paperTexture: d.paperTexture,
    cardRadius: d.cardRadius,
    cardElevation: d.cardElevation,
    framePresentation: d.framePresentation,
    paperStack: d.paperStack,
    bookmarkRibbon: d.bookmarkRibbon,
    watermarkGlyph: d.watermarkGlyph,
  };
}
