// The font catalogue: twelve open Chinese fonts fetched on demand, in picker order.
// The first entry is the default and the last-resort fallback.
import { FONT_SERVICE, GOOGLE_FONTS, MIRROR_A, MIRROR_B } from './sources';

export type FontCategory = 'lxgw' | 'sourcehan' | 'editorial' | 'modern' | 'custom';

/** A web source: stylesheets whose @font-face rules register the family, or one font file. */
export interface FontSource {
  cssUrls?: string[];
  fontUrl?: string;
  /** Family this source registers when it differs from the font's. */
  family?: string;
  /** Own time limit in ms. */
  timeoutMs?: number;
}

/** A copy of the font that may be installed on the machine, addressed by CSS local() names. */
export interface LocalFace {
  names: string[];
  weight: number;
}

export interface FontEntry {
  id: string;
  name: string;
  enName: string;
  family: string;
  category: FontCategory;
  weight: number;
  boldWeight?: number;
  sans: boolean;
  sources?: FontSource[];
  /** Installed copies tried before any network source (so the studio works offline). */
  localFaces?: LocalFace[];
  tag: string;
  description: string;
  isCustom?: boolean;
}

export const FONT_CATEGORIES: ReadonlyArray<{ id: FontCategory; label: string }> = [
  { id: 'lxgw', label: '霞鹜系列' },
  { id: 'sourcehan', label: '思源系列' },
  { id: 'editorial', label: '刊物古籍' },
  { id: 'modern', label: '现代潮流' },
  { id: 'custom', label: '本地导入' },
];

// Each system's own Chinese faces are named (macOS, Windows, then Linux's Noto CJK SC,
// whose SC face keeps Chinese glyph forms whatever the page's language), and an emoji
// face closes every stack: after the generic family, so digits never come from it.
const EMOJI = '"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji"';
export const SERIF_FALLBACK_STACK = `"Noto Serif SC", "Source Han Serif SC", "Songti SC", "PingFang SC", SimSun, "Noto Serif CJK SC", Georgia, serif, ${EMOJI}`;
/** Also the studio's interface and label font. */
export const SANS_STACK = `-apple-system, "PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif, ${EMOJI}`;
export const LATIN_SERIF_STACK = `Georgia, "Times New Roman", "Noto Serif", "Songti SC", SimSun, "Noto Serif CJK SC", serif, ${EMOJI}`;
export const MONO_STACK = `"JetBrains Mono", "SF Mono", Menlo, Consolas, "DejaVu Sans Mono", monospace, "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", ${EMOJI}`;

/** The CSS font-family list a card draws with. */
export function fontStack(font: Pick<FontEntry, 'family' | 'sans'>): string {
  return `"${font.family}", ${font.sans ? SANS_STACK : SERIF_FALLBACK_STACK}`;
}

/** The family drawn with when a font could not be made available. */
export function fallbackFamily(font: Pick<FontEntry, 'sans'>): string {
  return font.sans ? 'PingFang SC' : 'Songti SC';
}

function onMirrors(paths: string[], asFile: boolean): FontSource[] {
  return [MIRROR_A, MIRROR_B].map((base) =>
    asFile ? { fontUrl: base + paths[0] } : { cssUrls: paths.map((p) => base + p) },
  );
}
const mirrorCss = (...paths: string[]) => onMirrors(paths, false);
const mirrorFile = (path: string) => onMirrors([path], true);
function fontService(id: number, family?: string, timeoutMs?: number): FontSource {
  const source: FontSource = { cssUrls: [`${FONT_SERVICE}${id}/main/result.css`] };
  if (family) source.family = family;
  if (timeoutMs) source.timeoutMs = timeoutMs;
  return source;
}
const google = (family: string): FontSource => ({
  cssUrls: [`${GOOGLE_FONTS}css2?family=${family}:wght@500;700&display=swap`],
});
const local = (weight: number, ...names: string[]): LocalFace => ({ names, weight });

export const FONTS: readonly FontEntry[] = [
  {
    id: 'lxgw-wenkai', name: '霞鹜文楷', enName: 'LXGW WenKai', family: 'LXGW WenKai',
    category: 'lxgw', weight: 400, sans: false,
    tag: '默认首选', description: '温润雅致的开源楷体，极具人文阅读与书摘呼吸感',
    localFaces: [local(400, 'LXGW WenKai', 'LXGW WenKai Regular', 'LXGWWenKai-Regular'),
      local(700, 'LXGW WenKai Bold', 'LXGWWenKai-Bold')],
    sources: [...mirrorCss('@chinese-fonts/lxgwwenkai@3.0.0/dist/LXGWWenKai-Regular/result.css'), fontService(292)],
  },
  {
    id: 'lxgw-bright', name: '霞鹜文楷 Bright', enName: 'LXGW Bright', family: 'LXGW Bright',
    category: 'lxgw', weight: 400, sans: false,
    tag: '中英混排', description: '文楷与 Ysabeau 西文混排合体，双语金句首选',
    localFaces: [local(400, 'LXGW Bright', 'LXGW Bright Regular', 'LXGWBright-Regular')],
    sources: [...mirrorCss('@chinese-fonts/lxgwwenkaibright@2.0.0/dist/LXGWBright-Regular/result.css'), fontService(993)],
  },
  {
    id: 'lxgw-zhenkai', name: '霞鹜臻楷', enName: 'LXGW ZhenKai', family: 'LXGW ZhenKai',
    category: 'lxgw', weight: 400, sans: false,
    tag: '端正楷书', description: '笔画较文楷更挺拔端庄，适合格言、文化与深度笔记',
    localFaces: [local(400, 'LXGW ZhenKai', 'LXGW ZhenKai GB', 'LXGWZhenKai-Regular', 'LXGWZhenKaiGB-Regular')],
    sources: [fontService(2, 'LXGW ZhenKai GB', 5500), ...mirrorFile('@fontpkg/lxgw-zhen-kai@0.60.0/LXGWZhenKai.ttf')],
  },
  {
    id: 'lxgw-zhisong', name: '霞鹜新致宋', enName: 'LXGW Neo ZhiSong', family: 'LXGW Neo ZhiSong',
    category: 'lxgw', weight: 400, sans: false,
    tag: '清雅宋体', description: '融合新宋骨力与手写温度，长段落阅读极为舒适',
    localFaces: [local(400, 'LXGW Neo ZhiSong', 'LXGWNeoZhiSong')],
    sources: mirrorCss('@chinese-fonts/lxgw-neo-zhi-song@2.0.0/dist/LXGWNeoZhiSong/result.css'),
  },
  {
    id: 'noto-serif-sc', name: '思源宋体', enName: 'Noto Serif SC', family: 'Noto Serif SC',
    category: 'sourcehan', weight: 500, boldWeight: 700, sans: false,
    tag: '出版衬线', description: 'Adobe 与 Google 联合打造的旗舰衬线体，庄重耐读',
    localFaces: [
      local(500, 'Noto Serif SC Medium', 'NotoSerifSC-Medium', 'Noto Serif CJK SC Medium', 'NotoSerifCJKsc-Medium',
        'Source Han Serif SC Medium', 'Noto Serif CJK SC', 'NotoSerifCJKsc-Regular'),
      local(700, 'Noto Serif SC Bold', 'NotoSerifSC-Bold', 'Noto Serif CJK SC Bold', 'NotoSerifCJKsc-Bold',
        'Source Han Serif SC Bold'),
    ],
    sources: [
      ...mirrorCss('@fontsource/noto-serif-sc@5.3.1/500.css', '@fontsource/noto-serif-sc@5.3.1/700.css'),
      google('Noto+Serif+SC'),
    ],
  },
  {
    id: 'noto-sans-sc', name: '思源黑体', enName: 'Noto Sans SC', family: 'Noto Sans SC',
    category: 'sourcehan', weight: 500, boldWeight: 700, sans: true,
    tag: '现代无衬线', description: '清晰利落的现代黑体，观点输出与干货卡片稳健之选',
    localFaces: [
      local(500, 'Noto Sans SC Medium', 'NotoSansSC-Medium', 'Noto Sans CJK SC Medium', 'NotoSansCJKsc-Medium',
        'Source Han Sans SC Medium', 'Noto Sans CJK SC', 'NotoSansCJKsc-Regular'),
      local(700, 'Noto Sans SC Bold', 'NotoSansSC-Bold', 'Noto Sans CJK SC Bold', 'NotoSansCJKsc-Bold',
        'Source Han Sans SC Bold'),
    ],
    sources: [
      ...mirrorCss('@fontsource/noto-sans-sc@5.3.1/500.css', '@fontsource/noto-sans-sc@5.3.1/700.css'),
      google('Noto+Sans+SC'),
    ],
  },
  {
    id: 'moon-stars-kai', name: '月星楷', enName: 'Moon Stars Kai', family: 'Moon Stars Kai',
    category: 'editorial', weight: 400, sans: false,
    tag: '清秀楷体', description: '兼顾手书韵味与几何清朗，适合金楷风散文与诗句',
    localFaces: [local(400, 'Moon Stars Kai', 'MoonStarsKai-Regular')],
    sources: mirrorCss('@chinese-fonts/moon-stars-kai@2.0.0/dist/MoonStarsKai-Regular/result.css'),
  },
  {
    id: 'kinghwa-oldsong', name: '京华老宋体', enName: 'KingHwa OldSong', family: 'KingHwa_OldSong',
    category: 'editorial', weight: 400, sans: false,
    tag: '民国铅字', description: '复刻旧书刊铅印质感，极富人文杂志与随笔情调',
    localFaces: [local(400, 'KingHwa_OldSong', 'KingHwaOldSong')],
    sources: [
      ...mirrorCss('@chinese-fonts/jhlst@3.0.0/dist/%E4%BA%AC%E8%8F%AF%E8%80%81%E5%AE%8B%E4%BD%93v2_002/result.css'),
      fontService(309, 'KingHwaOldSong'),
    ],
  },
  {
    id: 'zhuque-fangsong', name: '朱雀仿宋', enName: 'Zhuque Fangsong', family: 'Zhuque Fangsong (technical preview)',
    category: 'editorial', weight: 400, sans: false,
    tag: '典雅仿宋', description: '克制隽永的新造开源仿宋，杂志专栏与书评气质绝佳',
    localFaces: [local(400, 'Zhuque Fangsong (technical preview)', 'ZhuqueFangsong-Regular')],
    sources: [...mirrorCss('@chinese-fonts/zqfs@3.0.0/dist/ZhuqueFangsong-Regular/result.css'), fontService(7)],
  },
  {
    id: 'huiwen-mincho', name: '汇文明朝体', enName: 'Huiwen Mincho', family: 'Huiwen-mincho',
    category: 'editorial', weight: 400, sans: false,
    tag: '古籍刻本', description: '雕版印书般的书卷质感，长短摘句皆有沉静气场',
    localFaces: [local(400, 'Huiwen-mincho', 'Huiwen-Mincho')],
    sources: [
      ...mirrorCss('@chinese-fonts/hwmct@3.0.0/dist/%E6%B1%87%E6%96%87%E6%98%8E%E6%9C%9D%E4%BD%93/result.css'),
      fontService(256),
    ],
  },
  {
    id: 'tsanger-yuyang', name: '仓耳渔阳体', enName: 'Tsanger YuYang', family: 'TsangerYuYangT',
    category: 'modern', weight: 400, sans: true,
    tag: '人文黑体', description: '仓耳免费商用系列，笔画柔和带书卷气，屏显温柔',
    localFaces: [local(400, 'TsangerYuYangT W03', 'TsangerYuYangT-W03', 'TsangerYuYangT')],
    sources: [
      fontService(476, 'TsangerYuYangT W03', 5500),
      ...mirrorFile('@fontpkg/tsanger-yu-yang-t@1.0.0/%E4%BB%93%E8%80%B3%E6%B8%94%E9%98%B3%E4%BD%93-W03.ttf'),
    ],
  },
  {
    id: 'smiley-sans', name: '得意黑', enName: 'Smiley Sans', family: 'Smiley Sans Oblique',
    category: 'modern', weight: 400, sans: true,
    tag: '潮流斜黑', description: '微斜锐利的展示黑体，科技评论与社交媒体金句利器',
    localFaces: [local(400, 'Smiley Sans Oblique', 'SmileySans-Oblique')],
    sources: [...mirrorCss('@chinese-fonts/dyh@3.0.0/dist/SmileySans-Oblique/result.css'), fontService(92)],
  },
];

/** The default font, also the fallback for unknown ids. */
export const DEFAULT_FONT: FontEntry = FONTS[0];
