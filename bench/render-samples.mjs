// Cards and figures shared by the render benchmarks in Debian's Chromium and in the Qt web view.
export const TYPICAL = {
  themeId: 'gallery',
  ratioId: '3:4',
  text: '# 留白的秩序\n\n真正高级的排版，不是把页面填满，而是**懂得在恰当的地方留白**。\n\n文字本身有呼吸的节奏，==好的字体和行距能让读者在一瞥之间停下来==，记住那句真正打动他的话。',
};
const paragraph = '好的文字从来不是一次写成的。第一稿只是把心里的东西搬到纸上，**第二稿才开始真正的写作**：删掉多余的形容词，让每一句都承担它的重量。当你觉得一句话可有可无时，==它多半就是可以删掉的那一句==。';
export const LONG = {
  themeId: 'bookpage',
  ratioId: 'auto',
  text: ['## 写给深夜还在改稿的你', ...Array.from({ length: 12 }, () => paragraph)].join('\n\n'),
};
export const RUNS = 15;

// Texts that once made line breaking quadratic; each is timed at two lengths.
const PATHOLOGICAL = [
  ['zero-width spaces', (n) => '\u200B'.repeat(n)],
  ['zero-width spaces, long card', (n) => '\u200B'.repeat(n), 'auto'],
  ['zero-width spaces, vertical', (n) => '\u200B'.repeat(n), '3:4', 'tategaki'],
  ['closing marks only', (n) => '，'.repeat(n)],
  ['RLO + ZWJ runs', (n) => '\u202E\u200D'.repeat(n / 2)],
  ['Han only', (n) => '永'.repeat(n)],
  ['one long number', (n) => '2024'.repeat(n / 4)],
  ['mixed', (n) => ('晚上19:30–21:30 https://a.example/x?y=1 `Toggl Track` \u200B\u200D🎉，').repeat(n / 50)],
];
const SIZES = [2000, 8000];

/**
 * Prints median render times at scale 1 and 2 and encoding times of the page's render harness;
 * the studio's encoder through `studioWorker` (its worker's address) when given.
 */
export async function report(page, studioWorker) {
  const time = (sample, scale) => page.evaluate(([s, n]) => window.pavuEngine.benchRender(s, n), [{ ...sample, scale }, RUNS]);
  const rows = [];
  for (const [name, sample] of [['typical 3:4 card', TYPICAL], ['long card (auto)', LONG]]) {
    await time(sample, 1); // warm fonts, patterns and the JIT
    const one = await time(sample, 1);
    const two = await time(sample, 2);
    rows.push([name, one, two]);
  }
  console.log('render (median of %d)          scale 1     scale 2   ratio', RUNS);
  for (const [name, one, two] of rows) {
    console.log(`  ${name.padEnd(28)} ${one.toFixed(1).padStart(7)} ms ${two.toFixed(1).padStart(7)} ms   ${(two / one).toFixed(2)}x`);
  }
  console.log('pathological cards, scale 2 (median of 3) %d chars  %d chars   ratio', ...SIZES);
  for (const [name, make, ratioId = '3:4', themeId = 'gallery'] of PATHOLOGICAL) {
    const ms = [];
    for (const n of SIZES) {
      const sample = { themeId, ratioId, text: make(n), scale: 2 };
      ms.push(await page.evaluate(([s, k]) => window.pavuEngine.benchRender(s, k), [sample, 3]));
    }
    console.log(`  ${name.padEnd(28)} ${ms[0].toFixed(1).padStart(8)} ms ${ms[1].toFixed(1).padStart(8)} ms   ${(ms[1] / ms[0]).toFixed(1)}x`);
  }
  const info = await page.evaluate((s) => window.pavuEngine.render(s), { ...TYPICAL, scale: 2 });
  console.log(`encode ${info.pixelWidth}x${info.pixelHeight} (median of 5): the browser's own encoder on the page`);
  const png = await page.evaluate(() => window.pavuEngine.benchEncode('image/png', 5));
  for (const [label, type, format] of [['PNG', 'image/png', 'png'], ['JPEG 0.94', 'image/jpeg', 'jpeg'], ['WebP 0.94', 'image/webp', 'webp']]) {
    const ms = type === 'image/png' ? png : await page.evaluate((t) => window.pavuEngine.benchEncode(t, 5), type);
    const studio = studioWorker
      ? await page.evaluate(([url, f]) => window.pavuEngine.benchWorkerEncode(url, f, 5), [studioWorker, format])
      : await page.evaluate((f) => window.pavuEngine.benchStudioEncode(f, 5), format);
    console.log(`  ${label.padEnd(28)} ${ms.toFixed(1).padStart(7)} ms   ${(ms / png).toFixed(2)}x PNG;` +
      ` the studio's encoder (worker, bitmap to bytes): ${studio.toFixed(1)} ms`);
  }
}
