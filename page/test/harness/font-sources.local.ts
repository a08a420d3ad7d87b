// Font source bases for the fonts harness: every catalogue source points at the
// test server that serves the harness page.
export const MIRROR_A = '/mirror-a/';
export const MIRROR_B = '/mirror-b/';
export const FONT_SERVICE = '/font-service/';
export const GOOGLE_FONTS = '/google-fonts/';
