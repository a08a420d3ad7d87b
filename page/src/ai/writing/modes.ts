// The writing modes, tones, per-card rewrite actions and topic samples of the AI writing
// dialog. Texts here are shown to the user or sent to the model as they stand.

export type WritingMode = 'writeXhs' | 'splitXhs' | 'polish' | 'xhsCaption';
export type CardMode = Exclude<WritingMode, 'xhsCaption'>;
export type ToneId = 'xiaohongshu' | 'editorial' | 'minimal' | 'bilingual';
export type RewriteActionId = 'rewrite' | 'punchy' | 'concise' | 'highlight' | 'expand' | 'custom';

export const MODES: readonly { id: WritingMode; label: string }[] = [
  { id: 'writeXhs', label: '写小红书多图' },
  { id: 'splitXhs', label: '长文拆多图' },
  { id: 'polish', label: '润色高亮' },
  { id: 'xhsCaption', label: '配文与标签' },
];

export const isWritingMode = (v: unknown): v is WritingMode => MODES.some((m) => m.id === v);

export const DEFAULT_TONE: ToneId = 'xiaohongshu';

export const TONES: readonly { id: ToneId; label: string; description: string; line: string }[] = [
  {
    id: 'xiaohongshu',
    label: '小红书干货',
    description: '短句高节奏 · 强开篇钩子 · 易收藏',
    line: '语气风格：真诚口语化、有生活/工作场景画面感、少说空话、用短句制造翻页欲，适度使用精确表达。',
  },
  {
    id: 'editorial',
    label: '松岚专栏感',
    description: '克制清晰 · 有洞察 · 第一人称观察',
    line: '语气风格：理性克制、信息密度高、像高质量科技专栏笔记，避免夸张感叹号与标题党套话。',
  },
  {
    id: 'minimal',
    label: '金句极简',
    description: '少字留白 · 一页只讲透一件事',
    line: '语气风格：极简金句卡片，每张只讲透 1 个核心判断，字数更精炼（40–90 字/页）。',
  },
  {
    id: 'bilingual',
    label: '中英双语',
    description: '核心句附 :: 英文原句排版',
    line: '语气风格：中英双语学习卡片，在核心观点或英文原话下方用 `:: 英文句子` 单独一行标注英文。',
  },
];

export const findTone = (id: ToneId) => TONES.find((t) => t.id === id) ?? TONES[0];

export const REWRITE_ACTIONS: readonly { id: Exclude<RewriteActionId, 'custom'>; label: string; description: string; goal: string }[] = [
  { id: 'rewrite', label: '换个说法', description: '保留原意，重新组织更流畅的表达', goal: '保留核心意思与事实，用更流畅、有节奏感的表达重写这一张卡片。' },
  { id: 'punchy', label: '更吸睛', description: '强化开头钩子与情绪张力，提升翻页欲', goal: '强化这一张的开头钩子与观点张力，让读者一眼想继续往后翻，但不要夸张标题党。' },
  { id: 'concise', label: '精简留白', description: '压短句子与篇幅，适配 3:4 竖屏呼吸感', goal: '大幅精简冗余字词、压短句子长度，控制在 50–100 字左右，保留 3:4 卡片呼吸感。' },
  { id: 'highlight', label: '强化金句', description: '提炼 1 句 ==金句高亮== 与关键词加粗', goal: '提炼出本张最值得记住的 1 句话用 ==金句高亮== 包裹，关键短语用 **加粗** 突出层次。' },
  { id: 'expand', label: '补充细节', description: '补齐具体场景、例子或可执行动作', goal: '在不偏离原意的前提下，补充 1 个具体场景、对比细节或可执行动作（总字数仍控制在 140 字内）。' },
];

export const DEFAULT_CUSTOM_GOAL = '按更适合小红书卡片阅读的方式优化这一张内容。';

export const TOPIC_SAMPLES: readonly { chip: string; topic: string }[] = [
  { chip: '独立开发 3 个月复盘', topic: '独立开发者做了 3 个月小工具的 5 条真实复盘，包含踩坑与关键决策' },
  { chip: '高效 AI 工作流清单', topic: '我如何把日常写作与调研改造成高效 AI 工作流的 4 个核心步骤' },
  { chip: '好书核心 5 个观点', topic: '读完一本好书后，最值得带走的 5 个反常识核心观点与生活应用' },
];
