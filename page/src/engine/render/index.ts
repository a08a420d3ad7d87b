export { renderCard } from './render';
export { EMPTY_CARD_TEXT } from './card';
export { baseFontSize } from './basesize';
export { fitText, fitTextOn } from './fit';
export { qrDensity, type QrDensity, type QrDensityLevel } from './qr';
export type { DrawnBox, RenderOptions, RenderResult } from './types';
