// Median render time of a typical and a long card at scale 1 and 2, and encoding time
// of the scale-2 card as PNG, JPEG and WebP.
import { openHarness } from '../page/test/harness/server.mjs';
import { report } from './render-samples.mjs';

const h = await openHarness('render');
try {
  console.log("Debian's Chromium");
  await report(h.page);
} finally {
  await h.close();
}
