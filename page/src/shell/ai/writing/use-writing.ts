// The AI writing dialog's state for the page's life and its runs: generation with its
// elapsed time and cancellation, and per-card rewrites.
import { useEffect, useRef, useState } from 'react';
import { newCard, setCardText, type AICard, type ModeResults } from '../../../ai/writing/card-list';
import { answerCards, cleanCard } from '../../../ai/writing/deck-text';
import { DEFAULT_TONE, isWritingMode, type RewriteActionId, type ToneId, type WritingMode } from '../../../ai/writing/modes';
import { buildCardPrompt, buildModePrompt, DEFAULT_SLIDE_COUNT } from '../../../ai/writing/prompts';
import { useStudio } from '../../studio';
import { toast } from '../../frame/toast';
import { useCardList } from '../cards/use-card-list';
import { withoutDetail } from '../ErrorText';
import { claimSession, keepSessionPart, sessionChanged } from '../../storage/session-keeper';

// Cards read back from a session get fresh ids: the page's id counter started again.
const freshCards = (cards: readonly AICard[]) => cards.map((c) => newCard(c.text));
const freshResults = (r: ModeResults): ModeResults => ({ ...r, cards: freshCards(r.cards), history: r.history.map(freshCards) });

export const inputOf = (mode: WritingMode, topic: string, source: string) => (mode === 'writeXhs' ? topic : source);
const messageOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : '').trim();

export function useWriting() {
  const s = useStudio();
  const list = useCardList();
  const [mode, setMode] = useState<WritingMode>('writeXhs');
  const [topic, setTopic] = useState('');
  const [source, setSource] = useState('');
  /** Each mode keeps the extra instruction typed for it. */
  const [extras, setExtras] = useState<Record<WritingMode, string>>({ writeXhs: '', splitXhs: '', polish: '', xhsCaption: '' });
  const [slideCount, setSlideCount] = useState(DEFAULT_SLIDE_COUNT);
  const [tone, setTone] = useState<ToneId>(DEFAULT_TONE);
  /** The mode whose generation is running, if any. */
  const [runningMode, setRunningMode] = useState<WritingMode | null>(null);
  const [elapsedMs, setElapsedMs] = useState(0);
  const [error, setError] = useState<string | null>(null);
  /** The answer of the running generation so far, shown in its mode while it grows. */
  const [stream, setStream] = useState<{ mode: WritingMode; text: string } | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const lastCopied = useRef<string | null>(null);
  const generation = useRef(0);
  const running = useRef<AbortController | null>(null);

  const hasCards = (m: WritingMode) => list.all[m].cards.length > 0;
  const collapsedFor = (m: WritingMode) => m !== 'xhsCaption' && list.all[m].cards.length > 0;

  // Each opening starts from the requested mode with the canvas text at hand.
  const { open, mode: askedMode } = s.aiDialog;
  const wasOpen = useRef(false);
  const isOpen = useRef(open);
  isOpen.current = open;
  /** The mode of a generation that failed while the dialog was closed: its error waits there. */
  const unseenError = useRef<WritingMode | null>(null);
  useEffect(() => {
    if (open && !wasOpen.current) {
      const next: WritingMode = isWritingMode(askedMode) ? askedMode : 'writeXhs';
      list.resetView(mode);
      setMode(next);
      if (unseenError.current !== next) setError(null);
      unseenError.current = null;
      const canvas = s.latest.current.input.text;
      if (canvas !== lastCopied.current) {
        setSource(canvas);
        lastCopied.current = canvas;
      }
      setCollapsed(collapsedFor(next));
    }
    wasOpen.current = open;
    // Only the opening itself matters here: it reads the dialog's state of that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const setExtra = (text: string) => setExtras((all) => ({ ...all, [mode]: text }));

  // What was typed and generated survives the page: taken back once, kept from then on.
  const kept = useRef({ mode, topic, source, extras, results: list.all });
  kept.current = { mode, topic, source, extras, results: list.all };
  useEffect(() => {
    if (!s.ready) return;
    const saved = claimSession('writing').writing;
    if (saved) {
      setMode(saved.mode);
      setTopic(saved.topic);
      setSource(saved.source);
      setExtras((all) => ({ ...all, ...saved.extras }));
      const results = Object.fromEntries(Object.entries(saved.results).map(([m, r]) => [m, freshResults(r)]));
      list.restore(results);
      setCollapsed(saved.mode !== 'xhsCaption' && (saved.results[saved.mode]?.cards.length ?? 0) > 0);
    }
    return keepSessionPart('writing', () => ({ writing: kept.current }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.ready]);
  useEffect(() => {
    if (s.ready) sessionChanged();
  }, [s.ready, mode, topic, source, extras, list.all]);

  const switchMode = (next: WritingMode) => {
    list.resetView(mode);
    setMode(next);
    setError(null);
    setCollapsed(collapsedFor(next));
  };

  const readCanvas = () => {
    const canvas = s.latest.current.input.text;
    setSource(canvas);
    lastCopied.current = canvas;
  };

  const busy = runningMode !== null;
  useEffect(() => {
    if (!busy) return;
    const started = Date.now();
    setElapsedMs(0);
    const timer = setInterval(() => setElapsedMs(Date.now() - started), 100);
    return () => clearInterval(timer);
  }, [busy]);

  const canGenerate = !busy && inputOf(mode, topic, source).trim() !== '';

  const generate = async () => {
    if (!s.engine.ready) {
      s.openPrefs('ai');
      return;
    }
    const input = inputOf(mode, topic, source);
    if (!input.trim()) {
      setError(mode === 'writeXhs' ? '请先输入你想写的主题或大纲' : '请先输入或粘贴原文');
      return;
    }
    const ticket = ++generation.current;
    const runMode = mode;
    running.current?.abort();
    const abort = new AbortController();
    running.current = abort;
    setRunningMode(runMode);
    setError(null);
    setStream(null);
    list.closeEditor();
    const onProgress = (soFar: string) => {
      if (generation.current === ticket) setStream({ mode: runMode, text: soFar });
    };
    try {
      const answer = await s.aiCall(buildModePrompt(runMode, input, slideCount, tone, extras[runMode]), abort.signal, onProgress);
      if (generation.current !== ticket) return;
      if (runMode === 'xhsCaption') {
        list.setCaption(runMode, answer.text.trim(), answer.latencyMs);
        noteWhileClosed(runMode, 'AI 配文已生成', 'success');
      } else {
        const cards = answerCards(answer.text);
        list.replaceCards(runMode, cards, answer.latencyMs);
        setCollapsed(true);
        noteWhileClosed(runMode, `AI 已生成 ${cards.length} 张卡片`, 'success');
      }
    } catch (e) {
      if (generation.current === ticket) {
        setError(messageOf(e) || '生成失败，请检查模型配置或网络');
        if (!isOpen.current) unseenError.current = runMode;
        noteWhileClosed(runMode, 'AI 生成失败', 'error');
      }
    } finally {
      if (generation.current === ticket) {
        setRunningMode(null);
        setStream(null);
        running.current = null;
      }
    }
  };

  /** A generation that ends while the dialog is closed leaves a way back to its result. */
  const noteWhileClosed = (runMode: WritingMode, text: string, tone: 'success' | 'error') => {
    if (isOpen.current) return;
    toast.show(text, tone, { label: '查看', run: () => s.setAiDialog({ open: true, mode: runMode }) });
  };

  /** The call is abandoned in the host too; whatever it still answers is ignored. */
  const cancel = () => {
    generation.current += 1;
    running.current?.abort();
    running.current = null;
    setRunningMode(null);
    setStream(null);
    toast.show('已取消本次 AI 生成', 'info');
  };

  const rewriteCard = async (cardId: string, index: number, action: RewriteActionId, instruction: string) => {
    if (!s.engine.ready) {
      s.openPrefs('ai');
      return;
    }
    const runMode = mode;
    const cards = list.all[runMode].cards;
    if (index < 0 || index >= cards.length) return;
    list.startRewrite(cardId);
    list.setPanelId(null);
    list.closeEditor();
    setError(null);
    try {
      const prompt = buildCardPrompt({ action, cards: cards.map((c) => c.text), index, tone, instruction });
      const text = cleanCard((await s.aiCall(prompt)).text);
      if (!text) {
        toast.show('模型未返回有效文本，已保留原卡片内容', 'info');
      } else {
        list.update(runMode, (r) => setCardText(r, cardId, text));
        toast.show(`已完成第 ${index + 1} 张卡片改写`, 'success');
      }
    } catch (e) {
      toast.show(withoutDetail(messageOf(e)) || '单卡改写失败，请稍后重试', 'error');
    } finally {
      list.endRewrite(cardId);
    }
  };

  /** The cards' text as the caption mode's source. */
  const carryToCaption = () => {
    const text = list.deckText(mode);
    if (!text) return;
    setSource(text);
    switchMode('xhsCaption');
    toast.show('已带入当前卡片正文，点击「开始生成」即可产出配文与标签', 'info');
  };

  const close = () => s.setAiDialog((d) => ({ ...d, open: false }));

  const applyToCanvas = () => {
    const text = list.deckText(mode);
    if (!text) {
      toast.show('当前卡片内容为空，请先输入内容', 'info');
      return;
    }
    s.applyAIText(text, list.carousel);
    close();
  };

  return {
    list, mode, switchMode, topic, setTopic, source, setSource, readCanvas, extra: extras[mode], setExtra, slideCount, setSlideCount, tone, setTone,
    busy, runningMode, elapsedMs, error, stream, collapsed, setCollapsed, hasCards, canGenerate, generate, cancel, rewriteCard, carryToCaption, applyToCanvas, close,
    engine: s.engine, openSettings: () => s.openPrefs('ai'), canvasText: s.input.text,
  };
}

export type Writing = ReturnType<typeof useWriting>;
