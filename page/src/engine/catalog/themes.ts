import type { ThemeCategory } from './categories';

export interface Theme {
  id: string;
  name: string;
  styleTag: string;
  category: ThemeCategory;
  /** Always equal to `id`; the stage painter draws one frame per layout. */
  layout: string;
  description: string;
  bg: string;
  /** Second stop of a diagonal stage gradient. */
  bg2?: string;
  /** Card colour; themes with a surface draw a card on a stage. */
  surface?: string;
  ink: string;
  soft: string;
  muted: string;
  accent: string;
  rule: string;
  highlightBg: string;
  highlightTextColor?: string;
  /** The text sits on a dark ground, so ink is light. */
  dark?: boolean;
  supportsAmbientOverride?: boolean;
  isVertical?: boolean;
  meshColors?: [string, string, string];
}

type ThemeColours = Omit<Theme, 'id' | 'name' | 'styleTag' | 'category' | 'layout' | 'description'>;

function theme(
  id: string,
  name: string,
  styleTag: string,
  category: ThemeCategory,
  description: string,
  colours: ThemeColours,
): Theme {
  return { id, name, styleTag, category, layout: id, description, ...colours };
}

export const THEMES: readonly Theme[] = [
  theme('gallery', '美术馆', '极简留白', 'minimal', '冷暖平衡的画廊白卡，靠极致的边距、微细框线与克制留白取胜', {
    bg: '#F7F6F2', surface: '#FFFFFF', ink: '#141413', soft: '#52524E', muted: '#9A9993', accent: '#C94A29',
    rule: '#E7E4DC', highlightBg: 'rgba(250,204,21,0.34)', supportsAmbientOverride: true,
  }),
  theme('swiss', '瑞士网格', '国际主义', 'minimal', '严谨的国际主义网格配朱红标记，理性分栏让观点一目了然', {
    bg: '#F2F0EB', ink: '#111111', soft: '#444444', muted: '#888681', accent: '#E12D1B',
    rule: '#D8D4CA', highlightBg: 'rgba(225,45,27,0.14)',
  }),
  theme('obsidian', '黑曜聚光', '深邃极简', 'minimal', '深邃黑曜底上一束琥珀聚光，沉静克制，最衬深夜独白与箴言', {
    bg: '#0E0F12', bg2: '#17191F', ink: '#F3F2EE', soft: '#A7A9B0', muted: '#666973', accent: '#E2A856',
    rule: '#262933', highlightBg: 'rgba(226,168,86,0.24)', dark: true,
  }),
  theme('monolith', '黑金大字', '强对比宣言', 'minimal', '纯黑底压上酸性荧光黄高亮，宣言式大字排布，气场一秒拉满', {
    bg: '#0A0A0B', ink: '#FAFAFA', soft: '#A1A1AA', muted: '#52525B', accent: '#D9F93B',
    rule: '#27272A', highlightBg: '#D9F93B', highlightTextColor: '#0A0A0B', dark: true,
  }),
  theme('bookpage', '精装书页', '书脊光影', 'literary', '暖白精装书页叠一道书脊光影，赭红批注点睛，还原捧读实体书的温度', {
    bg: '#FBF7EE', ink: '#211E1A', soft: '#5E564C', muted: '#9A8F82', accent: '#9E3B24',
    rule: '#E6DEC9', highlightBg: 'rgba(245,158,11,0.24)',
  }),
  theme('washi', '和纸墨韵', '东方宣纸', 'literary', '和纸肌理晕开淡淡墨痕，朱印落款，东方随笔与禅意短句相得益彰', {
    bg: '#F4F0E6', ink: '#1C1B18', soft: '#59544B', muted: '#8E887C', accent: '#B73522',
    rule: '#DDD5C4', highlightBg: 'rgba(183,53,34,0.14)',
  }),
  theme('tategaki', '古籍竖排', '右起直书', 'literary', '传统右至左竖排配雅致朱丝栏行线，诗词书摘格调独绝', {
    bg: '#F7F3E9', ink: '#1E1B18', soft: '#5A5247', muted: '#948B7E', accent: '#A93226',
    rule: '#DFD6C3', highlightBg: 'rgba(169,50,38,0.14)', isVertical: true,
  }),
  theme('letterpress', '活版棉纸', '凹凸压痕', 'literary', '棉纸底上凹凸压印的边框，铅字般的厚重让每一句都掷地有声', {
    bg: '#EDE6D8', ink: '#29241F', soft: '#5E554B', muted: '#8F8476', accent: '#8D4329',
    rule: '#D2C7B4', highlightBg: 'rgba(141,67,41,0.18)',
  }),
  theme('notebook', '建筑手账', '微点格纹', 'literary', '建筑师手账的微点格纹配钢笔蓝，读书摘要与理性笔记清爽耐看', {
    bg: '#F8F7F2', ink: '#1E242B', soft: '#525E6B', muted: '#8C96A1', accent: '#2F5D8A',
    rule: '#DCE2E8', highlightBg: 'rgba(56,189,248,0.24)',
  }),
  theme('broadsheet', '人文报刊', '双线社论', 'literary', '双线社论版式与报纸灰白，人文评论与时事观点自带权威感', {
    bg: '#F5F2EB', ink: '#171717', soft: '#4A4A48', muted: '#858580', accent: '#8C2D19',
    rule: '#CFC9BC', highlightBg: 'rgba(217,119,6,0.2)',
  }),
  theme('aurora-dawn', '晨曦玻璃', '暖杏弥散', 'aurora', '暖杏色弥散光晕托起半透玻璃卡，柔和通透，晨间语录温暖治愈', {
    bg: '#F4EAE6', surface: 'rgba(255,255,255,0.92)', ink: '#19181A', soft: '#57535E', muted: '#96909D',
    accent: '#C24E3A', rule: 'rgba(25,24,26,0.08)', highlightBg: 'rgba(251,146,60,0.26)',
    supportsAmbientOverride: true, meshColors: ['#F9D5C5', '#E9D8FD', '#FCE7C8'],
  }),
  theme('aurora-mist', '苍蓝极光', '清透玻璃', 'aurora', '苍蓝极光映着清透玻璃卡片，冷静清新，知识干货与灵感速记皆宜', {
    bg: '#E8EFF7', surface: 'rgba(255,255,255,0.93)', ink: '#111827', soft: '#475569', muted: '#94A3B8',
    accent: '#2563EB', rule: 'rgba(15,23,42,0.08)', highlightBg: 'rgba(96,165,250,0.28)',
    supportsAmbientOverride: true, meshColors: ['#C7E0FF', '#CCFBF1', '#E0E7FF'],
  }),
  theme('aurora-night', '夜幕流光', '暗黑玻璃', 'aurora', '深蓝紫夜幕流光托起暗色玻璃卡，静谧神秘，夜读感悟格外动人', {
    bg: '#0B0D14', surface: 'rgba(20,23,34,0.86)', ink: '#F8FAFC', soft: '#CBD5E1', muted: '#64748B',
    accent: '#818CF8', rule: 'rgba(255,255,255,0.11)', highlightBg: 'rgba(129,140,248,0.34)', dark: true,
    supportsAmbientOverride: true, meshColors: ['#312E81', '#1E3A5F', '#4C1D95'],
  }),
  theme('sunset-silk', '落日丝绒', '全幅渐变', 'aurora', '落日丝绒般的全幅暖粉渐变，不设卡片，让文字直接浮在霞光里', {
    bg: '#F7DDD2', bg2: '#F2C7BA', ink: '#231615', soft: '#5D403D', muted: '#8E6D68', accent: '#A83228',
    rule: 'rgba(35,22,21,0.13)', highlightBg: 'rgba(196,72,58,0.2)',
    meshColors: ['#FDE2C8', '#F6BDCC', '#E8C5E5'],
  }),
  theme('apple-note', '极简备忘', '纸感便签', 'social', '熟悉的备忘录白卡配一抹柠檬黄高亮，随手记下的灵感亲切自然', {
    bg: '#EAE7E0', surface: '#FFFFFF', ink: '#1C1C1E', soft: '#48484A', muted: '#8E8E93', accent: '#E0A800',
    rule: '#E5E5EA', highlightBg: 'rgba(255,214,10,0.36)', supportsAmbientOverride: true,
  }),
  theme('polaroid', '画框留白', '拍立得风', 'social', '拍立得式宽边白框与大片留白，像一张手写小卡，私人记录温柔有质感', {
    bg: '#EFECE6', surface: '#FFFFFF', ink: '#1F1E1C', soft: '#5C5A55', muted: '#9E9B93', accent: '#B45309',
    rule: '#E4E0D8', highlightBg: 'rgba(245,158,11,0.25)', supportsAmbientOverride: true,
  }),
  theme('klein', '克莱因蓝', '艺术饱和', 'social', '克莱因蓝满版铺色点缀明黄，艺术饱和度拉满，一眼抓住视线', {
    bg: '#002FA7', bg2: '#002282', ink: '#F8FAFF', soft: '#C7D6FF', muted: '#85A3F2', accent: '#FDE047',
    rule: 'rgba(255,255,255,0.2)', highlightBg: '#FDE047', highlightTextColor: '#002282', dark: true,
  }),
  theme('vermilion', '朱砂漆红', '东方赤金', 'social', '朱砂漆红底勾赤金细线，喜庆与庄重兼得，节气祝福与新年寄语正合适', {
    bg: '#8C2318', bg2: '#6E1810', ink: '#FAF3E8', soft: '#E5CBB8', muted: '#B89485', accent: '#E2B86B',
    rule: 'rgba(226,184,107,0.28)', highlightBg: 'rgba(226,184,107,0.24)', dark: true,
  }),
  theme('cinema', '胶片银幕', '35mm 电影', 'mood', '35mm 银幕的上下遮幅配暖金字幕色，台词金句自带电影感', {
    bg: '#131315', bg2: '#1D1B1A', ink: '#F2EDE2', soft: '#B7B0A4', muted: '#777168', accent: '#E5A93B',
    rule: '#2D2A27', highlightBg: 'rgba(229,169,59,0.28)', dark: true,
  }),
  theme('forest', '墨绿书房', '英伦复古', 'mood', '墨绿书房嵌黄铜角饰，英伦复古的沉稳气质，读书札记从容耐品', {
    bg: '#14241D', bg2: '#0E1A15', ink: '#F2EFE6', soft: '#B4C4BA', muted: '#768B7F', accent: '#D4B475',
    rule: 'rgba(212,180,117,0.28)', highlightBg: 'rgba(212,180,117,0.24)', dark: true,
  }),
  theme('calendar', '单向历', '日历金句', 'social', '单向历式的日期大字与金句并置，每日一签的仪式感恰到好处', {
    bg: '#EBE6DC', surface: '#FDFBF7', ink: '#181715', soft: '#55524C', muted: '#8E8A80', accent: '#B93822',
    rule: '#E3DDD1', highlightBg: 'rgba(185,56,34,0.16)', supportsAmbientOverride: true,
  }),
  theme('ticket', '文艺票根', '影展票券', 'social', '影展票根的齿孔与虚线撕口，把一句观后感做成值得收藏的存根', {
    bg: '#E8E3D9', surface: '#FBF8F1', ink: '#1D1B18', soft: '#59544D', muted: '#8C867B', accent: '#C94A29',
    rule: '#DFD8C8', highlightBg: 'rgba(245,158,11,0.24)', supportsAmbientOverride: true,
  }),
  theme('placard', '美术馆展签', '策展铭牌', 'minimal', '美术馆展签式的铭牌排版，黑白克制，像为一句话策一场个展', {
    bg: '#EDECE8', surface: '#FFFFFF', ink: '#121211', soft: '#4B4B48', muted: '#8B8A84', accent: '#18181B',
    rule: '#E4E2DC', highlightBg: 'rgba(24,24,27,0.12)', supportsAmbientOverride: true,
  }),
  theme('vinyl', '黑胶歌词', '唱片封套', 'mood', '黑胶唱片从封套里探出一角，暖橙点缀，歌词与乐评氛围满格', {
    bg: '#141316', surface: '#1C1B20', ink: '#F4F1EA', soft: '#B8B2A6', muted: '#7B766C', accent: '#E07A38',
    rule: 'rgba(255,255,255,0.12)', highlightBg: 'rgba(224,122,56,0.28)', dark: true, supportsAmbientOverride: true,
  }),
  theme('chat', '思想气泡', '独白对谈', 'social', '圆润的思想气泡带一截小尾巴，把独白写成一场与自己的对谈', {
    bg: '#EAECEF', surface: '#FFFFFF', ink: '#16181D', soft: '#4D5562', muted: '#8E96A4', accent: '#2563EB',
    rule: '#E5E7EB', highlightBg: 'rgba(59,130,246,0.18)', supportsAmbientOverride: true,
  }),
  theme('terminal', '极客终端', '代码笔记', 'minimal', '极客终端窗口配天蓝光标，代码笔记与技术心得清晰又硬核', {
    bg: '#0C0F16', surface: '#131722', ink: '#F1F5F9', soft: '#B6C2D2', muted: '#64748B', accent: '#38BDF8',
    rule: 'rgba(255,255,255,0.11)', highlightBg: 'rgba(56,189,248,0.25)', dark: true, supportsAmbientOverride: true,
  }),
  theme('magazine-cover', '大刊封面', '刊头社论', 'social', '大刊封面式的刊头与红黑社论标题，观点输出气场十足', {
    bg: '#EAE6DF', surface: '#FFFFFF', ink: '#121213', soft: '#4B4B50', muted: '#84848B', accent: '#C81E2B',
    rule: '#E3E0D8', highlightBg: 'rgba(200,30,43,0.14)', supportsAmbientOverride: true,
  }),
  theme('swiss-poster', '包豪斯海报', '几何秩序', 'minimal', '包豪斯几何色块与钴蓝秩序感，海报级构图让短句更有张力', {
    bg: '#E7E4DC', surface: '#FAF8F3', ink: '#131316', soft: '#49484C', muted: '#82807A', accent: '#0047AB',
    rule: '#DDD8CC', highlightBg: 'rgba(0,71,171,0.16)', supportsAmbientOverride: true,
  }),
  theme('acid-zine', '酸性刊物', '街头潮流', 'social', '酸性荧光绿点亮近黑卡片，街头刊物的躁动感正配潮流态度', {
    bg: '#E3E6EC', surface: '#14151A', ink: '#F4F4F6', soft: '#C5C8D4', muted: '#7B8094', accent: '#C6FF3D',
    rule: 'rgba(255,255,255,0.14)', highlightBg: 'rgba(198,255,61,0.28)', dark: true, supportsAmbientOverride: true,
  }),
  theme('receipt-memo', '灵感小票', '热敏票据', 'social', '热敏小票的锯齿撕边与打印字感，把灵感随手记成一张收据', {
    bg: '#23252A', surface: '#FBF9F2', ink: '#1A1A1D', soft: '#4C4C52', muted: '#82828A', accent: '#D94E28',
    rule: '#DCD7CA', highlightBg: 'rgba(217,78,40,0.16)', supportsAmbientOverride: true,
  }),
  theme('museum-gold', '黑金典藏', '私藏金句', 'mood', '丝绒暗底勾勒细细金线，黑金典藏的郑重感，私藏金句珍而重之', {
    bg: '#101012', bg2: '#171513', ink: '#F5F0E6', soft: '#C9C0B0', muted: '#8C8170', accent: '#DFB96E',
    rule: 'rgba(223,185,110,0.34)', highlightBg: 'rgba(223,185,110,0.25)', dark: true,
  }),
  theme('spotlight-card', '苹果发布会', 'Keynote 聚光', 'mood', '发布会式的暗场聚光与紫色高光，一句话也能讲出 Keynote 的分量', {
    bg: '#08090D', surface: '#131620', ink: '#F8FAFC', soft: '#CBD5E1', muted: '#7E8BA3', accent: '#8B5CF6',
    rule: 'rgba(255,255,255,0.12)', highlightBg: 'rgba(139,92,246,0.30)', dark: true, supportsAmbientOverride: true,
  }),
];

export function isThemeId(id: unknown): id is string {
  return typeof id === 'string' && THEMES.some((entry) => entry.id === id);
}

/** Unknown ids fall back to the first theme. */
export function findTheme(id: unknown): Theme {
  return THEMES.find((entry) => entry.id === id) ?? THEMES[0];
}
