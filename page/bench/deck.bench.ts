// Deck splitting and parsing of a 20,000-character text: median milliseconds per
// operation, and each one's ratio to a plain character count of the same text.
import { countChars, splitDeck } from '../src/engine/deck';
import { parseBlocks } from '../src/engine/blocks';
import { sentenceList, smartHighlight } from '../src/engine/sentences';
import { tidyText } from '../src/engine/tidy';

const TARGET = 20_000;
const RUNS = 31;

function sampleText(): string {
  const pieces = [
    '## 第{n}节：用AI写作的**秩序**',
    '真正高级的排版，不是把页面填满，而是**懂得在恰当的地方留白**。文字本身有呼吸的节奏，好的字体和行距能让读者在一瞥之间停下来，记住那句真正打动他的话。我们用 `Pavu` 做了 3 次实验,结果很有意思!',
    '> 设计不是装饰，而是==思考的形状==。',
    '> [!TIP] 小提示\n> 先写下一句核心洞察，再补充例子。',
    '- 第一条：把长句拆短\n- 第二条：给金句留出空间\n1. 先写标题\n2. 再写正文',
    ':: Design is how it works.',
    '这是一段从别处复制过来的很长的文字它在中间被硬生生地断开\n然后又继续写下去。时间会告诉我们答案；生活从来不是一条直线? Not at all. The rhythm matters.',
    '---',
  ];
  let text = '# 留白的秩序';
  for (let n = 1; countChars(text) < TARGET; n++) text += '\n\n' + pieces[n % pieces.length].replace('{n}', String(n));
  return text;
}

function median(fn: () => unknown): number {
  for (let i = 0; i < 3; i++) fn();
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

const text = sampleText();
const separated = splitDeck(text, '3:4', true)
  .map((s) => s.text)
  .join('\n\n===\n\n');

const plain = text.replace(/==/g, '');
const cards = splitDeck(text, '3:4', true).map((s) => s.text);

const cases: Array<[string, () => unknown]> = [
  ['split, carousel 3:4', () => splitDeck(text, '3:4', true)],
  ['split, carousel 16:9', () => splitDeck(text, '16:9', true)],
  ['split, explicit separators', () => splitDeck(separated, '3:4', false)],
  ['parse every card of the 3:4 deck (CJK spacing)', () => cards.map((c) => parseBlocks(c, true))],
  ['split 3:4 and parse every card (CJK spacing)', () => splitDeck(text, '3:4', true).map((s) => parseBlocks(s.text, true))],
  ['parse whole text', () => parseBlocks(text, false)],
  ['parse whole text (CJK spacing)', () => parseBlocks(text, true)],
  ['sentence list', () => sentenceList(text)],
  ['smart highlight (no highlight yet)', () => smartHighlight(plain)],
  ['one-click tidy', () => tidyText(text)],
];

const base = median(() => countChars(text));
console.log(`text: ${countChars(text)} counted characters, ${text.length} UTF-16 units, ${splitDeck(text, '3:4', true).length} cards on 3:4`);
console.log(`median of ${RUNS} runs; baseline countChars ${base.toFixed(3)} ms`);
for (const [name, fn] of cases) {
  const ms = median(fn);
  console.log(`${name.padEnd(48)} ${ms.toFixed(3).padStart(9)} ms  ×${(ms / base).toFixed(1)}`);
}
