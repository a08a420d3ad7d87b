// The AI result card list's state for the page's life: one result set per writing mode,
// the view (cards or source), the open editor and rewrite panel, and the structural
// operations with their messages.
import { useCallback, useRef, useState } from 'react';
import {
  appendEmpty, cardsText, deleteAt, EMPTY_RESULTS, mergeIntoPrevious, moveTo, readSource, replaceAll, splitAt, typeCard, undoCards,
  type ModeResults,
} from '../../../ai/writing/card-list';
import { cleanDeck } from '../../../ai/writing/deck-text';
import type { WritingMode } from '../../../ai/writing/modes';
import { toast } from '../../frame/toast';

export type CardView = 'cards' | 'source';

const EMPTY_ALL: Record<WritingMode, ModeResults> = { writeXhs: EMPTY_RESULTS, splitXhs: EMPTY_RESULTS, polish: EMPTY_RESULTS, xhsCaption: EMPTY_RESULTS };

export async function copyText(text: string, ok: string, failed: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    toast.show(ok, 'success');
    return true;
  } catch {
    toast.show(failed, 'error');
    return false;
  }
}

export function useCardList() {
  const [all, setAll] = useState(EMPTY_ALL);
  const [view, setViewState] = useState<CardView>('cards');
  const [source, setSource] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [panelId, setPanelId] = useState<string | null>(null);
  /** Cards being rewritten; several rewrites may run at once. */
  const [rewriting, setRewriting] = useState<string[]>([]);
  const startRewrite = useCallback((id: string) => setRewriting((ids) => [...ids, id]), []);
  const endRewrite = useCallback((id: string) => setRewriting((ids) => ids.filter((x) => x !== id)), []);
  const [copiedAll, setCopiedAll] = useState(false);
  const [carousel, setCarousel] = useState(true);
  // Reads happen inside event handlers after several updates; keep the newest values at hand.
  const now = useRef({ all, view, source });
  now.current = { all, view, source };

  const update = useCallback((mode: WritingMode, change: (r: ModeResults) => ModeResults) => {
    const next = change(now.current.all[mode]);
    if (next === now.current.all[mode]) return false;
    now.current.all = { ...now.current.all, [mode]: next };
    setAll(now.current.all);
    return true;
  }, []);

  const closeEditor = useCallback(() => setEditingId(null), []);

  const replaceCards = useCallback((mode: WritingMode, texts: string[], latencyMs: number) => {
    update(mode, (r) => replaceAll(r, texts, latencyMs));
    setViewState('cards');
    setSource(cardsText(now.current.all[mode].cards));
  }, [update]);

  const setCaption = useCallback((mode: WritingMode, caption: string, latencyMs?: number) => {
    update(mode, (r) => ({ ...r, caption, ...(latencyMs !== undefined ? { latencyMs } : {}) }));
  }, [update]);

  /** In the source view, the source becomes cards again; the view stays. */
  const readBack = useCallback((mode: WritingMode) => {
    if (now.current.view === 'source') update(mode, (r) => readSource(r, now.current.source));
  }, [update]);

  /** The deck text the footer applies. */
  const deckText = useCallback((mode: WritingMode) => {
    readBack(mode);
    return cardsText(now.current.all[mode].cards);
  }, [readBack]);

  const setView = useCallback((mode: WritingMode, next: CardView) => {
    if (next === now.current.view) return;
    if (next === 'source') {
      setEditingId(null);
      setSource(cardsText(now.current.all[mode].cards));
    } else {
      readBack(mode);
    }
    setViewState(next);
  }, [readBack]);

  /** Back to the cards view of `mode`, reading the source view back into `from` first. */
  const resetView = useCallback((from: WritingMode) => {
    readBack(from);
    setViewState('cards');
    setEditingId(null);
    setPanelId(null);
  }, [readBack]);

  /** The results of a saved session in place of the ones held. */
  const restore = useCallback((saved: Partial<Record<WritingMode, ModeResults>>) => {
    now.current.all = { ...now.current.all, ...saved };
    setAll(now.current.all);
  }, []);

  const type = useCallback((mode: WritingMode, id: string, text: string) => update(mode, (r) => typeCard(r, id, text)), [update]);

  const remove = useCallback((mode: WritingMode, index: number) => {
    if (update(mode, (r) => deleteAt(r, index))) toast.show(`已删除第 ${index + 1} 张，可点击上方撤销恢复`, 'info');
  }, [update]);

  const move = useCallback((mode: WritingMode, from: number, to: number) => void update(mode, (r) => moveTo(r, from, to)), [update]);

  const split = useCallback((mode: WritingMode, index: number, caret?: number) => {
    const next = splitAt(now.current.all[mode], index, caret);
    if (!next) {
      toast.show('当前卡片内容太短或缺少分段，暂不支持自动拆分', 'info');
      return;
    }
    update(mode, () => next);
    toast.show(`已将第 ${index + 1} 张拆分为 2 张卡片`, 'success');
  }, [update]);

  const merge = useCallback((mode: WritingMode, index: number) => {
    if (!update(mode, (r) => mergeIntoPrevious(r, index))) return;
    setEditingId(null);
    toast.show(`已将第 ${index + 1} 张合并到第 ${index} 张`, 'info');
  }, [update]);

  const add = useCallback((mode: WritingMode) => {
    const { results, id } = appendEmpty(now.current.all[mode]);
    update(mode, () => results);
    setEditingId(id);
  }, [update]);

  const undo = useCallback((mode: WritingMode) => {
    if (!update(mode, undoCards)) return;
    setEditingId(null);
    if (now.current.view === 'source') setSource(cardsText(now.current.all[mode].cards));
  }, [update]);

  const copyCard = useCallback((text: string, index: number) => {
    if (text.trim()) void copyText(text, `已复制第 ${index + 1} 张卡片内容`, '复制失败，请进入编辑手动复制');
  }, []);

  const copyAll = useCallback(async (mode: WritingMode) => {
    const text = now.current.view === 'source' ? cleanDeck(now.current.source) : cardsText(now.current.all[mode].cards);
    if (!text.trim()) return;
    if (await copyText(text, '已复制全部卡片 Markdown', '复制失败，请手动选中复制')) {
      setCopiedAll(true);
      setTimeout(() => setCopiedAll(false), 1600);
    }
  }, []);

  return {
    all, view, source, setSource, editingId, setEditingId, panelId, setPanelId, rewriting, startRewrite, endRewrite, copiedAll, carousel, setCarousel,
    update, restore, closeEditor, replaceCards, setCaption, readBack, deckText, setView, resetView,
    type, remove, move, split, merge, add, undo, copyCard, copyAll,
  };
}

export type CardList = ReturnType<typeof useCardList>;
