import { GRADIENTS } from './catalog/gradients';
import { MESHES } from './catalog/meshes';
import { SCENES } from './catalog/scenes';
import { SOLIDS } from './catalog/solids';
import { THEMES, type Theme } from './catalog/themes';
import {
  DEFAULT_BACKGROUND,
  type BackgroundSetting,
  type CardRadius,
  type CardSurface,
  type FramePresentation,
  type HighlightStyle,
  type LightOverlay,
  type PaperTexture,
} from './prefs';
import { createRandom, type Random } from './random';

export type GalleryCategory = 'light' | 'dark' | 'editorial' | 'minimal';
export type GalleryFilter = 'all' | GalleryCategory;

export const GALLERY_FILTERS: readonly GalleryFilter[] = ['all', 'light', 'dark', 'editorial', 'minimal'];
export const GALLERY_BATCH_SIZE = 8;

export interface GalleryLook {
  id: string;
  title: string;
  tag: string;
  category: GalleryCategory;
  themeId: string;
  fontId: string;
  background: BackgroundSetting;
  lightOverlay: LightOverlay;
  highlightStyle: HighlightStyle;
  paperTexture: PaperTexture;
  framePresentation: FramePresentation;
  /** Present only when true. */
  dropCap?: true;
  /** Present only when true. */
  paperStack?: true;
  /** Present only when true. */
  bookmarkRibbon?: true;
  cardRadius?: CardRadius;
  cardSurface?: CardSurface;
  watermarkGlyph?: boolean;
}

interface BackgroundChoice {
  key: string;
  label: string;
  background: BackgroundSetting;
}

const EDITORIAL_THEME_IDS = ['calendar', 'ticket', 'magazine-cover', 'receipt-memo', 'vermilion'];

export function galleryCategoryOf(theme: Theme): GalleryCategory {
  if (theme.dark) return 'dark';
  if (theme.category === 'literary' || EDITORIAL_THEME_IDS.includes(theme.id)) return 'editorial';
  if (theme.category === 'minimal' || theme.id === 'swiss-poster') return 'minimal';
  return 'light';
}

export const FONT_SHORT_LABELS: Readonly<Record<string, string>> = {
  'lxgw-wenkai': '文楷',
  'lxgw-bright': 'Bright',
  'lxgw-zhenkai': '臻楷',
  'lxgw-zhisong': '新致宋',
  'noto-serif-sc': '思源宋',
  'noto-sans-sc': '思源黑',
  'moon-stars-kai': '月星楷',
  'kinghwa-oldsong': '京华宋',
  'zhuque-fangsong': '朱雀仿宋',
  'huiwen-mincho': '汇文明朝',
  'tsanger-yuyang': '渔阳体',
  'smiley-sans': '得意黑',
};

export const OVERLAY_LABELS: Readonly<Record<LightOverlay, string>> = {
  none: '',
  blinds: '百叶窗',
  dappled: '树影',
  leak: '胶片漏光',
  'paper-fold': '纸张折痕',
  prism: '棱镜虹光',
  'film-date': '35mm 日期',
};

export const FONT_POOLS = {
  editorial: ['lxgw-wenkai', 'noto-serif-sc', 'kinghwa-oldsong', 'zhuque-fangsong', 'huiwen-mincho', 'lxgw-zhisong', 'lxgw-zhenkai', 'moon-stars-kai'],
  minimal: ['noto-sans-sc', 'tsanger-yuyang', 'lxgw-bright', 'lxgw-wenkai', 'noto-serif-sc'],
  bold: ['smiley-sans', 'noto-sans-sc', 'lxgw-zhenkai', 'tsanger-yuyang'],
  light: ['lxgw-wenkai', 'lxgw-bright', 'lxgw-zhenkai', 'zhuque-fangsong', 'noto-sans-sc', 'moon-stars-kai'],
} as const satisfies Record<string, readonly string[]>;

function background(fields: Partial<BackgroundSetting>): BackgroundSetting {
  return { ...DEFAULT_BACKGROUND, ...fields };
}

function themeChoice(label: string): BackgroundChoice {
  return { key: 'theme', label, background: background({}) };
}

function sceneChoices(dark: boolean): BackgroundChoice[] {
  return SCENES.filter((scene) => (scene.dark === true) === dark).map((scene) => ({
    key: `scene:${scene.id}`,
    label: scene.name,
    background: background({ mode: 'scene', presetId: scene.id }),
  }));
}

function meshChoices(dark: boolean): BackgroundChoice[] {
  return MESHES.filter((mesh) => (mesh.dark === true) === dark).map((mesh) => ({
    key: `mesh:${mesh.id}`,
    label: mesh.name,
    background: background({ mode: 'mesh', presetId: mesh.id }),
  }));
}

function solidChoices(from: number, to?: number): BackgroundChoice[] {
  return SOLIDS.slice(from, to).map((solid) => ({
    key: `solid:${solid.id}`,
    label: solid.name,
    background: background({ mode: 'solid', presetId: solid.id, solidColor: solid.color }),
  }));
}

function gradientChoices(from: number, to?: number): BackgroundChoice[] {
  return GRADIENTS.slice(from, to).map((gradient) => {
    const setting = background({
      mode: 'gradient',
      presetId: gradient.id,
      gradientFrom: gradient.from,
      gradientTo: gradient.to,
      gradientAngle: gradient.angle,
    });
    if (gradient.via) setting.gradientVia = gradient.via;
    return { key: `grad:${gradient.id}`, label: gradient.name, background: setting };
  });
}

const LIGHT_POOL: readonly BackgroundChoice[] = [
  themeChoice('原版底色'),
  ...sceneChoices(false),
  ...meshChoices(false),
  ...solidChoices(0, 6),
  ...gradientChoices(0, 6),
];

const DARK_POOL: readonly BackgroundChoice[] = [
  themeChoice('原版暗调'),
  ...sceneChoices(true),
  ...meshChoices(true),
  ...solidChoices(8),
  ...gradientChoices(6),
];

function choice(pool: readonly BackgroundChoice[], key: string): BackgroundChoice {
  const found = pool.find((entry) => entry.key === key);
  if (!found) throw new Error(`background pool has no ${key}`);
  return found;
}

const ACID_ZINE_POOL: readonly BackgroundChoice[] = [
  choice(LIGHT_POOL, 'theme'),
  choice(LIGHT_POOL, 'mesh:glacier-mist'),
  choice(LIGHT_POOL, 'grad:minimal-silver'),
  choice(LIGHT_POOL, 'mesh:sage-stone'),
  ...DARK_POOL.slice(0, 4),
];

const RECEIPT_MEMO_POOL: readonly BackgroundChoice[] = [
  choice(DARK_POOL, 'theme'),
  ...DARK_POOL.filter((entry) => entry.key.startsWith('solid:')),
  choice(LIGHT_POOL, 'solid:warm-oat'),
  choice(LIGHT_POOL, 'mesh:warm-parchment'),
];

export const BACKGROUND_POOLS = { light: LIGHT_POOL, dark: DARK_POOL } as const;

const ORIGINAL_TEXTURE = themeChoice('原版质感');

function pickBackground(theme: Theme, random: Random): BackgroundChoice {
  if (theme.id === 'acid-zine') return random.pick(ACID_ZINE_POOL);
  if (theme.id === 'receipt-memo') return random.pick(RECEIPT_MEMO_POOL);
  if (!theme.supportsAmbientOverride && theme.surface === undefined && random.next() < 0.45) return ORIGINAL_TEXTURE;
  return random.pick(theme.dark ? DARK_POOL : LIGHT_POOL);
}

function fontPool(theme: Theme, category: GalleryCategory): readonly string[] {
  if (theme.id === 'monolith' || theme.id === 'acid-zine') return FONT_POOLS.bold;
  switch (category) {
    case 'editorial':
      return FONT_POOLS.editorial;
    case 'minimal':
      return FONT_POOLS.minimal;
    case 'dark':
      return [...FONT_POOLS.minimal, ...FONT_POOLS.bold];
    default:
      return FONT_POOLS.light;
  }
}

function overlayPool(theme: Theme, category: GalleryCategory): readonly LightOverlay[] {
  if (theme.isVertical) return ['none', 'paper-fold'];
  if (theme.dark) return ['none', 'none', 'none', 'leak', 'prism', 'film-date'];
  if (category === 'editorial') return ['none', 'none', 'none', 'dappled', 'paper-fold', 'film-date', 'blinds'];
  return ['none', 'none', 'none', 'dappled', 'prism'];
}

const NO_TILT_THEME_IDS = ['polaroid', 'receipt-memo', 'acid-zine'];

/** One generated look; the generator is drawn in a fixed order so that a seed always gives the same looks. */
export function buildLook(theme: Theme, category: GalleryCategory, random: Random, seed: number, position: number): GalleryLook {
  const hasSurface = theme.surface !== undefined;
  const vertical = theme.isVertical === true;
  const bg = pickBackground(theme, random);
  const fontId = random.pick(fontPool(theme, category));
  const lightOverlay = random.pick(overlayPool(theme, category));
  const highlightStyle = random.pick<HighlightStyle>(
    theme.dark ? ['pill', 'half-band', 'underline', 'marker'] : ['half-band', 'underline', 'pill', 'marker', 'circle'],
  );
  const paperTexture: PaperTexture =
    category === 'editorial'
      ? random.pick<PaperTexture>(['auto', 'cotton', 'linen'])
      : category === 'minimal'
        ? random.pick<PaperTexture>(['auto', 'grid', 'none'])
        : 'auto';
  const canTilt = hasSurface && !vertical && !NO_TILT_THEME_IDS.includes(theme.id);
  const framePresentation: FramePresentation = canTilt && random.next() < 0.18 ? 'tilt' : 'flat';
  const paperStack = hasSurface && !vertical && random.next() < 0.25;
  const dropCap = !vertical && category === 'editorial' && random.next() < 0.45;
  const bookmarkRibbon = hasSurface && category === 'editorial' && random.next() < 0.22;

  const overlayLabel = OVERLAY_LABELS[lightOverlay];
  const look: GalleryLook = {
    id: `lb-${seed}-${position}-${theme.id}`,
    title: `${theme.name} · ${overlayLabel || bg.label}`,
    tag: `${FONT_SHORT_LABELS[fontId] ?? '文楷'} × ${overlayLabel || theme.styleTag}`,
    category,
    themeId: theme.id,
    fontId,
    background: { ...bg.background },
    lightOverlay,
    highlightStyle,
    paperTexture,
    framePresentation,
  };
  if (dropCap) look.dropCap = true;
  if (paperStack) look.paperStack = true;
  if (bookmarkRibbon) look.bookmarkRibbon = true;
  return look;
}

/** Theme, background, font and light overlay: what makes two looks the same at a glance. */
export function lookSignature(look: Pick<GalleryLook, 'themeId' | 'background' | 'fontId' | 'lightOverlay'>): string {
  const { background: bg } = look;
  const backgroundPart = bg.mode === 'theme' ? 'theme' : `${bg.mode}:${bg.presetId ?? bg.solidColor}`;
  return `${look.themeId}|${backgroundPart}|${look.fontId}|${look.lightOverlay}`;
}

interface CuratedRow {
  id: string;
  title: string;
  tag: string;
  category: GalleryCategory;
  themeId: string;
  fontId: string;
  background: Partial<BackgroundSetting>;
  lightOverlay: LightOverlay;
  highlightStyle: HighlightStyle;
  extras?: Pick<GalleryLook, 'dropCap' | 'paperStack' | 'bookmarkRibbon' | 'cardRadius'>;
}

const scene = (presetId: string): Partial<BackgroundSetting> => ({ mode: 'scene', presetId });

const CURATED_ROWS: readonly CuratedRow[] = [
  { id: 'curated-magazine-editorial', title: '红黑大刊 · 窗畔柔光', tag: '大刊封面 · 思源宋', category: 'editorial', themeId: 'magazine-cover', fontId: 'noto-serif-sc', background: scene('botanical-shadow'), lightOverlay: 'none', highlightStyle: 'half-band', extras: { dropCap: true } },
  { id: 'curated-keynote-spotlight', title: 'Keynote · 星际地平', tag: '苹果发布会 · 棱镜', category: 'dark', themeId: 'spotlight-card', fontId: 'noto-sans-sc', background: scene('cyber-horizon'), lightOverlay: 'prism', highlightStyle: 'half-band' },
  { id: 'curated-silk-gallery', title: '丝绸流体书摘', tag: '美术馆 · 丝绸流体', category: 'light', themeId: 'gallery', fontId: 'lxgw-wenkai', background: scene('silk-wave'), lightOverlay: 'none', highlightStyle: 'half-band', extras: { dropCap: true } },
  { id: 'curated-bauhaus-cobalt', title: '包豪斯 · 建筑蓝图', tag: '包豪斯海报 · 蓝图', category: 'minimal', themeId: 'swiss-poster', fontId: 'noto-sans-sc', background: scene('swiss-grid'), lightOverlay: 'none', highlightStyle: 'pill' },
  { id: 'curated-acid-neon-zine', title: '酸性潮刊 · 孔版双色', tag: '酸性刊物 · 得意黑', category: 'dark', themeId: 'acid-zine', fontId: 'smiley-sans', background: scene('risograph-duo'), lightOverlay: 'none', highlightStyle: 'pill', extras: { paperStack: true } },
  { id: 'curated-receipt-memo', title: '深夜灵感热敏小票', tag: '灵感小票 · 日蚀光环', category: 'editorial', themeId: 'receipt-memo', fontId: 'lxgw-wenkai', background: scene('sun-halo'), lightOverlay: 'film-date', highlightStyle: 'underline' },
  { id: 'curated-museum-gold', title: '黑金典藏 · 丝绒金线', tag: '黑金典藏 · 汇文明朝', category: 'dark', themeId: 'museum-gold', fontId: 'huiwen-mincho', background: {}, lightOverlay: 'none', highlightStyle: 'underline' },
  { id: 'curated-calendar-prism', title: '单向历 · 美术馆水磨', tag: '单向历 · 叠纸', category: 'editorial', themeId: 'calendar', fontId: 'lxgw-wenkai', background: scene('ceramic-terrazzo'), lightOverlay: 'none', highlightStyle: 'underline', extras: { paperStack: true } },
  { id: 'curated-dappled-washi', title: '和纸墨韵 · 远山墨韵', tag: '和纸墨韵 · 宋式青绿', category: 'light', themeId: 'washi', fontId: 'zhuque-fangsong', background: scene('ink-mountain'), lightOverlay: 'dappled', highlightStyle: 'underline' },
  { id: 'curated-placard-ribbon', title: '展签 · 等高地形', tag: '美术馆展签 · 思源宋', category: 'minimal', themeId: 'placard', fontId: 'noto-serif-sc', background: scene('topography'), lightOverlay: 'none', highlightStyle: 'half-band', extras: { paperStack: true, bookmarkRibbon: true } },
  { id: 'curated-chat-grid', title: '思想气泡 · 玻璃折光', tag: '思想气泡 · 渔阳体', category: 'minimal', themeId: 'chat', fontId: 'tsanger-yuyang', background: scene('prism-glass'), lightOverlay: 'none', highlightStyle: 'pill', extras: { cardRadius: 'rounded' } },
  { id: 'curated-sunset-silk', title: '落日绸缎 · 焦糖余晖', tag: '落日丝绒 · Bright', category: 'light', themeId: 'sunset-silk', fontId: 'lxgw-bright', background: { mode: 'mesh', presetId: 'sunset-caramel' }, lightOverlay: 'leak', highlightStyle: 'half-band' },
];

/** The hand-picked first batch. */
export const CURATED_LOOKS: readonly GalleryLook[] = CURATED_ROWS.map((row) => ({
  id: row.id,
  title: row.title,
  tag: row.tag,
  category: row.category,
  themeId: row.themeId,
  fontId: row.fontId,
  background: background(row.background),
  lightOverlay: row.lightOverlay,
  highlightStyle: row.highlightStyle,
  paperTexture: 'auto',
  framePresentation: 'flat',
  ...row.extras,
}));

const MAX_RETRIES = 6;
const MAX_FILL_ATTEMPTS = 40;
/** From this fill attempt on, a look is taken even when it repeats one on screen. */
const FILL_ACCEPT_ANY_FROM = 26;

function copyLook(look: GalleryLook): GalleryLook {
  return { ...look, background: { ...look.background } };
}

/**
 * One batch of looks for a filter. Seed 0 starts with the curated looks; every seed gives the same batch
 * for the same filter and earlier signatures, and looks already on screen are avoided where possible.
 */
export function generateBatch(
  filter: GalleryFilter,
  size: number,
  seed: number,
  seenSignatures: Iterable<string> = [],
): GalleryLook[] {
  const seen = new Set(seenSignatures);
  const result: GalleryLook[] = [];
  const usedThemes = new Set<string>();
  const add = (look: GalleryLook, signature: string) => {
    result.push(look);
    seen.add(signature);
    usedThemes.add(look.themeId);
  };

  if (seed === 0) {
    for (const look of CURATED_LOOKS) {
      if (result.length >= size) break;
      if (filter === 'all' || look.category === filter) add(copyLook(look), lookSignature(look));
    }
    if (result.length >= size) return result.slice(0, size);
  }

  const random = createRandom(seed + 101 + 97 * filter.length);
  const candidates = THEMES.filter((theme) => filter === 'all' || galleryCategoryOf(theme) === filter);
  const themes = random.shuffle(candidates);

  for (const theme of themes) {
    if (result.length >= size) break;
    if (usedThemes.has(theme.id)) continue;
    const category = galleryCategoryOf(theme);
    const position = result.length;
    let look = buildLook(theme, category, random, seed, position);
    for (let retry = 1; seen.has(lookSignature(look)) && retry <= MAX_RETRIES; retry++) {
      look = buildLook(theme, category, random, seed, position + 17 * retry);
    }
    add(look, lookSignature(look));
  }

  for (let attempt = 1; result.length < size && themes.length > 0 && attempt <= MAX_FILL_ATTEMPTS; attempt++) {
    const theme = themes[(attempt - 1) % themes.length];
    const look = buildLook(theme, galleryCategoryOf(theme), random, seed, result.length + 31 * attempt);
    const signature = lookSignature(look);
    if (!seen.has(signature) || attempt >= FILL_ACCEPT_ANY_FROM) add(look, signature);
  }

  return result.slice(0, size);
}

