export * from './catalog';
export { fontSample, createFontLoader, PROBE_TEXT, type FontLoader } from './loader';
export type { FontPlatform } from './platform';
export { registerFontBytes } from './register';
export * from './custom';
export * from './resolve';
