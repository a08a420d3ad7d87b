import type { CardElevation, CardSurface, HighlightStyle, LightOverlay, PaperTexture } from '../style-record';

export interface TextureLook {
  id: string;
  name: string;
  hint: string;
  lightOverlay: LightOverlay;
  paperTexture: PaperTexture;
  cardSurface: CardSurface;
  highlightStyle: HighlightStyle;
  cardElevation: CardElevation;
}

export const TEXTURE_LOOKS: readonly TextureLook[] = [
  { id: 'default', name: '原版默认', hint: '还原版式出厂质感', lightOverlay: 'none', paperTexture: 'auto', cardSurface: 'theme', highlightStyle: 'pill', cardElevation: 'soft' },
  { id: 'sunlit', name: '午后光影', hint: '暖白棉纸 · 林间树影', lightOverlay: 'dappled', paperTexture: 'cotton', cardSurface: 'warm-paper', highlightStyle: 'half-band', cardElevation: 'soft' },
  { id: 'vintage', name: '复古纸感', hint: '亚麻折痕 · 下划线标注', lightOverlay: 'paper-fold', paperTexture: 'linen', cardSurface: 'warm-paper', highlightStyle: 'underline', cardElevation: 'soft' },
  { id: 'cinema', name: '胶片时刻', hint: '35mm 齿孔 · 日期印记', lightOverlay: 'film-date', paperTexture: 'auto', cardSurface: 'theme', highlightStyle: 'marker', cardElevation: 'deep' },
  { id: 'prism', name: '极光棱镜', hint: '网格纸 · 磨砂半透卡面', lightOverlay: 'prism', paperTexture: 'grid', cardSurface: 'frosted', highlightStyle: 'pill', cardElevation: 'deep' },
];
