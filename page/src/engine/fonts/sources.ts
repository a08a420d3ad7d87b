// Base URLs of the public font sources. Kept together so that tests (and a build for
// another network) can point every catalogue font at a different server by
// replacing this one module.

/** First npm package mirror; a package path is appended. */
export const MIRROR_A = 'https://cdn.jsdelivr.net/npm/';
/** Second npm package mirror, tried after the first. */
export const MIRROR_B = 'https://unpkg.com/';
/** Chinese web-font service: `<id>/main/result.css` is appended. */
export const FONT_SERVICE = 'https://fontsapi.zeoseven.com/';
/** Google Fonts stylesheet interface: `css2?...` is appended. */
export const GOOGLE_FONTS = 'https://fonts.googleapis.com/';
