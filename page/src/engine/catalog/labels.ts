import type {
  Align,
  BackgroundMode,
  CardElevation,
  CardRadius,
  CardSurface,
  DecorMarkStyle,
  ExportFormat,
  ExportScale,
  FramePresentation,
  HighlightStyle,
  LightOverlay,
  PaddingPreset,
  PaperTexture,
  QrMode,
  QrPlacement,
  SealStyle,
  SlideNumberStyle,
  VerticalAlign,
} from '../prefs';

// Display labels of the style choices, keyed by stored value; records keep every value labelled.

export const ALIGN_LABELS: Record<Align, string> = { theme: '跟随主题', left: '左对齐', center: '居中' };
export const PADDING_PRESET_LABELS: Record<PaddingPreset, string> = { compact: '紧凑', normal: '标准', airy: '舒展' };
export const VERTICAL_ALIGN_LABELS: Record<VerticalAlign, string> = { top: '顶对齐', center: '居中', bottom: '底对齐' };
export const BACKGROUND_MODE_LABELS: Record<BackgroundMode, string> = {
  theme: '默认',
  solid: '纯色',
  gradient: '渐变',
  mesh: '流光',
  scene: '设计',
};
export const LIGHT_OVERLAY_LABELS: Record<LightOverlay, string> = {
  none: '无',
  blinds: '百叶窗',
  dappled: '树影',
  leak: '漏光',
  'paper-fold': '折痕',
  prism: '棱镜虹光',
  'film-date': '胶片日期',
};
export const HIGHLIGHT_STYLE_LABELS: Record<HighlightStyle, string> = {
  pill: '胶囊',
  marker: '马克笔',
  'half-band': '半高带',
  underline: '手绘底线',
  circle: '墨圈',
};
export const DECOR_MARK_STYLE_LABELS: Record<DecorMarkStyle, string> = {
  theme: '跟随版式',
  none: '不显示',
  quote: '引号',
  bar: '短杠',
  dot: '圆点',
  'mac-dots': '三色窗点',
  sparkle: '星芒',
  bracket: '角标',
};
export const CARD_SURFACE_LABELS: Record<CardSurface, string> = {
  theme: '默认',
  'pure-white': '纯白',
  'warm-paper': '宣纸',
  frosted: '毛玻璃',
  obsidian: '暗黑',
};
export const CARD_ELEVATION_LABELS: Record<CardElevation, string> = { flat: '纯平面', soft: '柔和浮影', deep: '立体深影' };
export const CARD_RADIUS_LABELS: Record<CardRadius, string> = { theme: '默认', sharp: '锐利直角', rounded: '柔润大圆' };
export const PAPER_TEXTURE_LABELS: Record<PaperTexture, string> = {
  auto: '自动',
  none: '纯净',
  cotton: '棉纸',
  linen: '亚麻',
  grid: '网格',
  halftone: '网点',
};
export const FRAME_PRESENTATION_LABELS: Record<FramePresentation, string> = {
  flat: '标准平铺',
  tilt: '微倾展示',
  mat: '博物馆装裱',
};
export const SLIDE_NUMBER_STYLE_LABELS: Record<SlideNumberStyle, string> = {
  padded: '01 / 06',
  compact: '1/6',
  dots: '进度圆点',
  none: '隐藏',
};
export const EXPORT_FORMAT_LABELS: Record<ExportFormat, string> = { png: 'PNG 无损', webp: 'WebP 轻量', jpeg: 'JPEG 兼容' };
export const EXPORT_SCALE_LABELS: Record<ExportScale, string> = { 1: '1× 标准 (1080px)', 2: '2× 超清 (2160px)' };
export const SEAL_STYLE_LABELS: Record<SealStyle, string> = { zhuwen: '朱文', baiwen: '白文' };
export const QR_MODE_LABELS: Record<QrMode, string> = { text: '文字 / 链接生成', image: '上传现成二维码图' };
export const QR_PLACEMENT_LABELS: Record<QrPlacement, string> = { 'last-slide': '仅尾页', 'all-slides': '每页' };

export const FONT_SCALE_PRESETS: readonly { label: string; value: number }[] = [
  { label: '精巧 95%', value: 0.95 },
  { label: '适中 115%', value: 1.15 },
  { label: '醒目 130%', value: 1.3 },
];

/** Slider ranges of the panels. */
export const TYPOGRAPHY_RANGES = {
  fontScale: { min: 0.75, max: 1.45, step: 0.05 },
  lineHeight: { min: 1.35, max: 2.15, step: 0.05 },
  letterSpacing: { min: -1, max: 6, step: 0.5 },
} as const;

export const TEXTURE_LOOKS_TITLE = '一键质感氛围（自由叠加任意版式）';
