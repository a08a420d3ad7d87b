// What is sent to the model for each writing mode and each card rewrite, with the token
// limits and the slide-count rules. No DOM.
import { cardCharCount } from './deck-text';
import { DEFAULT_CUSTOM_GOAL, findTone, REWRITE_ACTIONS, type RewriteActionId, type ToneId, type WritingMode } from './modes';

export interface Prompt {
  system: string;
  user: string;
  maxTokens: number;
}

export const DEFAULT_SLIDE_COUNT = 6;
export const MIN_SLIDES = 2;
export const MAX_SLIDES = 18;
export const CARD_REWRITE_TOKENS = 1200;

export function clampSlideCount(value: number): number {
  if (!Number.isFinite(value)) return DEFAULT_SLIDE_COUNT;
  return Math.min(MAX_SLIDES, Math.max(MIN_SLIDES, Math.round(value)));
}

export function suggestSlideCount(source: string): number {
  const c = cardCharCount(source);
  if (c < 180) return 4;
  return clampSlideCount(Math.min(12, Math.max(3, Math.ceil(c / 115) + 1)));
}

export const BASE_BLOCK = [
  '',
  '你正在为桌面海报工作室「Pavu」创作文本。Pavu 会把你的纯 Markdown 文本直接渲染成精致的图文海报卡片组图。',
  '请严格遵守以下排版语法：',
  '1. 分页：使用单独一行 `===` 分隔每一张图片。不要输出页码编号（如“图1:”），也不要用 ```markdown 代码块包裹结果。',
  '2. 封面（第一张）：必须以“# 吸睛短标题”开头，标题 8–18 字，下方紧跟一句不超过 32 字的钩子副标题或痛点。',
  '3. 正文页：每页优先用“## 小标题”加 2–4 个短段落或“- 列表项”，单页总字数控制在 65–140 字之间，适配手机 3:4 竖屏阅读。',
  '4. 强调：每页把最值得记住的一句话用“==金句高亮==”包裹，关键短语用“**加粗**”，可选一行“> 金句引用”。',
  '5. 结尾页（最后一张）：给出一句带走总结或互动提问，收束自然。',
].join('\n');

const systemWith = (tone: ToneId, ...more: string[]) => [BASE_BLOCK, findTone(tone).line, ...more].join('\n');

const extraSuffix = (extra: string) => (extra.trim() ? `\n\n额外补充要求：${extra.trim()}` : '');

export const CAPTION_SYSTEM = [
  '你是擅长高收藏小红书图文笔记的编辑，语言真实自然、不做作，不堆砌低质营销词。直接输出整套小红书发帖文案，包含：',
  '1. 【3个备选标题】（每条不超过 20 字，有好奇心或获得感）',
  '2. 【笔记正文】（150–260 字，短段换行，结尾留 1 个轻量互动问题）',
  '3. 【推荐标签】（6–8 个 #标签，用空格隔开）',
].join('\n');

export function slideStructure(count: number): string {
  return count === 2 ? '1 张封面 + 1 张正文收束页' : `1 张封面 + ${count - 2} 张干货页 + 1 张收束页`;
}

export function buildModePrompt(mode: WritingMode, input: string, slideCount: number, tone: ToneId, extra: string): Prompt {
  const t = clampSlideCount(slideCount);
  const n = input.trim();
  const x = extraSuffix(extra);
  switch (mode) {
    case 'writeXhs':
      return {
        system: systemWith(tone),
        user: [`请围绕下面这个主题，直接写出适合小红书发布的 ${t} 张连载图文海报内容（${slideStructure(t)}）：`, '', '主题/想法：', n, '', '请直接输出可用在 Pavu 中的 Markdown 内容，各页用单独一行 === 分隔。'].join('\n') + x,
        maxTokens: Math.min(8000, Math.max(3200, 460 * t + 500)),
      };
    case 'splitXhs':
      return {
        system: systemWith(tone, '忠实原文事实与核心观点，不要捏造原文不存在的数据或经历。'),
        user: [`请把下面这段较长的内容提炼、重组并拆分为 ${t} 张适合小红书 3:4 竖版轮播图的卡片组图（含吸睛封面、结构化干货页和结尾总结页）：`, '', '原文：', n, '', '请直接输出优化排版后的 Pavu Markdown，各页用单独一行 === 分隔。'].join('\n') + x,
        maxTokens: Math.min(8000, Math.max(3600, 480 * t + 600)),
      };
    case 'polish':
      return {
        system: systemWith(tone, '保留用户原有核心信息，如果原文已有 `===` 分页则尽量保留分页结构；如果只是单张长文则润色节奏、分段、**加粗**和 ==高亮金句==。'),
        user: ['请帮我润色下面这段准备做成海报的文字，提升可读性与金句质感：', '', n, '', '直接输出润色后的 Markdown，不要附带解释。'].join('\n') + x,
        maxTokens: 2800,
      };
    case 'xhsCaption':
      return {
        system: CAPTION_SYSTEM,
        user: ['下面是我刚刚制作好的图文卡片内容，请为它生成配套的小红书标题、正文文案和话题标签：', '', n].join('\n') + x,
        maxTokens: 1600,
      };
  }
}

export function cardPosition(index: number, total: number): string {
  if (index === 0 && total >= 2) return `封面（第 1/${total} 张）`;
  if (index === total - 1 && total >= 3) return `结尾页（第 ${index + 1}/${total} 张）`;
  return `正文第 ${index + 1}/${total} 张`;
}

export const OUTLINE_LINE_UNITS = 48;

export function deckOutline(cards: readonly string[]): string {
  return cards
    .map((text, i) => {
      const first = text.split('\n').map((l) => l.trim()).find(Boolean);
      return `${i + 1}. ${first ? first.slice(0, OUTLINE_LINE_UNITS) : '（空白卡片）'}`;
    })
    .join('\n');
}

export function rewriteGoal(action: RewriteActionId, instruction: string): string {
  if (action === 'custom') return instruction.trim() || DEFAULT_CUSTOM_GOAL;
  return REWRITE_ACTIONS.find((a) => a.id === action)?.goal ?? DEFAULT_CUSTOM_GOAL;
}

export const SINGLE_CARD_RULE = '注意：你当前只改写「单张卡片」，请严格只输出这一张卡片的 Markdown 正文。严禁输出 `===` 分页符、页码编号、代码块围栏或任何解释说明。';

export interface CardPromptInput {
  action: RewriteActionId;
  cards: readonly string[];
  index: number;
  tone: ToneId;
  instruction: string;
}

export function buildCardPrompt({ action, cards, index, tone, instruction }: CardPromptInput): Prompt {
  const outline = deckOutline(cards);
  const outlinePart = outline.trim() ? `\n\n整套组图结构参考（仅供保持上下文连贯，不要输出其他页）：\n${outline}` : '';
  return {
    system: systemWith(tone, SINGLE_CARD_RULE),
    user:
      `当前卡片定位：${cardPosition(index, cards.length)}\n改写目标：${rewriteGoal(action, instruction)}${outlinePart}` +
      `\n\n当前卡片原文：\n${(cards[index] ?? '').trim()}\n\n请直接输出改写后的这张卡片 Markdown：`,
    maxTokens: CARD_REWRITE_TOKENS,
  };
}
