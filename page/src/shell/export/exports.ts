// Export actions: copy the current card, save it, save every card into a new folder or one PDF.
import { useCallback, useRef, useState, useSyncExternalStore } from 'react';
import { flushSync } from 'react-dom';
import { loadDeckFonts, renderDeckImages, type DeckLook, type DeckProgress } from '../preview/deck-images';
import { encodeCanvas, FORMAT_TYPES } from './encode';
import { announceSaved, copyPng, pickFileDestination, pickFolderDestination, saveImageFile, startImageFolder } from './outputs';
import { deckPdfName, renderDeckPdf } from './pdf';
import type { Preview } from '../preview/preview';
import type { StudioModel } from '../studio';
import { deckNames, singleFileName } from './titles';
import { toast } from '../frame/toast';

type DeckKind = 'folder' | 'pdf';

const DECK_TEXTS: Record<DeckKind, { cancelled: string; failed: string }> = {
  folder: { cancelled: '已取消导出组图', failed: '批量导出失败，请重试' },
  pdf: { cancelled: '已取消导出 PDF', failed: '导出 PDF 失败，请重试' },
};

/** A deck export's run: cancel and progress, and `done` once every card is drawn and encoded: no cancel after that. */
interface DeckExportRun {
  signal: AbortSignal;
  onProgress: (p: DeckProgress) => Promise<void>;
  done: () => void;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
// A frame to show the progress in, but never a stall where no frames are drawn.
const showFrame = () => Promise.race([nextFrame(), new Promise<void>((resolve) => setTimeout(resolve, 50))]);

/** What the deck export is doing, for its button. */
export function deckProgressLabel(p: DeckProgress | null): string {
  if (!p) return '导出中…';
  if (p.drawn < p.total) return `正在渲染 ${p.drawn + 1}/${p.total}`;
  if (p.encoded < p.total) return `正在编码 ${p.encoded}/${p.total}`;
  return '正在写入…';
}

/**
 * The running deck export's progress. It changes twice a card, so only the controls that show
 * it watch it: a state of the studio would draw the whole studio again each time, on the
 * thread that draws the cards.
 */
function progressStore() {
  let value: DeckProgress | null = null;
  const watchers = new Set<() => void>();
  return {
    get: () => value,
    set(next: DeckProgress | null) {
      value = next;
      watchers.forEach((w) => w());
    },
    subscribe(w: () => void) {
      watchers.add(w);
      return () => void watchers.delete(w);
    },
  };
}

/** The deck export's progress, for a control that shows it. */
export function useDeckProgress(exports: Exports): DeckProgress | null {
  return useSyncExternalStore(exports.progress.subscribe, exports.progress.get);
}

export function useExports(studio: StudioModel, preview: Preview) {
  const [exportingOne, setExportingOne] = useState(false);
  const [exportingAll, setExportingAll] = useState(false);
  // Which deck export runs: the folder of images or the PDF.
  const [deckKind, setDeckKind] = useState<DeckKind | null>(null);
  const [progress] = useState(progressStore);
  // Cancels the deck export until its cards are all drawn and encoded.
  const cancelDeck = useRef<AbortController | null>(null);
  const busyOne = useRef(false);
  const busyAll = useRef(false);
  // The newest studio state, read when an action starts.
  const now = useRef({ studio, preview });
  now.current = { studio, preview };
  // In browser mode the host writes its own copy only when it would save without a dialog.
  const directSave = () => now.current.studio.latestSettings().autoSaveToDefault === true;

  const copyCurrent = useCallback(async () => {
    const snapshot = now.current.preview.exportCanvas.current;
    if (!snapshot) return;
    try {
      await copyPng(encodeCanvas(snapshot.canvas, 'png'));
      toast.show('已复制高清海报到剪贴板，可直接粘贴到小红书 / X / 微信', 'success');
    } catch (e) {
      toast.show(`复制失败：${(e as Error)?.message || '未知错误'}`, 'error');
    }
  }, []);

  const saveCurrent = useCallback(async () => {
    const snapshot = now.current.preview.exportCanvas.current;
    if (!snapshot || busyOne.current) return;
    busyOne.current = true;
    setExportingOne(true);
    try {
      const { canvas, input, card } = snapshot;
      const format = now.current.studio.prefs.typography.exportFormat;
      const bytes = await encodeCanvas(canvas, format);
      const name = singleFileName(input, format, new Date(), card);
      const saved = await saveImageFile({ name, bytes }, FORMAT_TYPES[format].type, directSave());
      if (saved) announceSaved(saved, saved.downloaded ? `已下载 ${saved.name}` : `已保存 ${saved.name}`);
    } catch {
      toast.show('导出失败，请重试', 'error');
    } finally {
      busyOne.current = false;
      setExportingOne(false);
    }
  }, []);

  /** Runs one deck export at a time, with its progress and cancel; `work` gets the look as it was at the start. */
  const runDeck = useCallback(async (kind: DeckKind, work: (look: DeckLook, run: DeckExportRun) => Promise<void>) => {
    const s = now.current.studio;
    if (busyAll.current) return;
    busyAll.current = true;
    setExportingAll(true);
    setDeckKind(kind);
    const abort = new AbortController();
    cancelDeck.current = abort;
    try {
      await nextFrame();
      const look = { input: s.input, deck: s.deck, prefs: s.prefs, fonts: s.fonts, theme: s.theme, ratio: s.ratio, background: s.background, media: s.media };
      await work(look, {
        signal: abort.signal,
        onProgress: (p) => {
          // Committed now: the next card holds the thread for a while.
          flushSync(() => progress.set(p));
          return showFrame();
        },
        done: () => {
          cancelDeck.current = null;
          progress.set({ drawn: look.deck.length, encoded: look.deck.length, total: look.deck.length });
        },
      });
    } catch {
      if (abort.signal.aborted) toast.show(DECK_TEXTS[kind].cancelled, 'info');
      else toast.show(DECK_TEXTS[kind].failed, 'error');
    } finally {
      cancelDeck.current = null;
      busyAll.current = false;
      setExportingAll(false);
      setDeckKind(null);
      progress.set(null);
    }
  }, [progress]);

  const saveAll = useCallback(async () => {
    if (now.current.studio.deck.length <= 1) return;
    await runDeck('folder', async (look, run) => {
      const { input, deck, prefs } = look;
      const format = prefs.typography.exportFormat;
      const names = deckNames(input, deck, deck.length, format, new Date());
      const direct = directSave();
      // The person chooses where first; the cards are drawn after that choice.
      const destination = await pickFolderDestination(names.folder, deck.length, direct);
      if (destination === null) return;
      await run.onProgress({ drawn: 0, encoded: 0, total: deck.length });
      // Each card goes to the host as soon as it is encoded.
      const folder = startImageFolder(names.folder, direct, destination);
      let count = 0;
      try {
        await renderDeckImages(look, await loadDeckFonts(look), (image) => folder.add({ name: names.files[count++], bytes: image.bytes }), run);
        run.signal.throwIfAborted();
        run.done();
        const saved = await folder.finish();
        announceSaved(saved, saved.downloaded ? `已下载 ${count} 张组图：${saved.name}` : `已导出 ${count} 张组图到文件夹：${saved.name}`);
      } catch (e) {
        // Cancelled or failed: the cards already sent are dropped on the host.
        folder.cancel();
        throw e;
      }
    });
  }, [runDeck]);

  const savePdf = useCallback(async () => {
    await runDeck('pdf', async (look, run) => {
      const direct = directSave();
      // The person chooses the file first; the cards are drawn after that choice.
      const destination = await pickFileDestination(deckPdfName(look, new Date()), direct);
      if (destination === null) return;
      await run.onProgress({ drawn: 0, encoded: 0, total: look.deck.length });
      const pdf = await renderDeckPdf(look, await loadDeckFonts(look), run);
      run.signal.throwIfAborted();
      run.done();
      const saved = await saveImageFile(pdf, 'application/pdf', direct, destination);
      if (saved) announceSaved(saved, saved.downloaded ? `已下载 PDF：${saved.name}` : `已导出 PDF：${saved.name}`);
    });
  }, [runDeck]);

  /** Stops a deck export whose cards are not all drawn and encoded yet: nothing of it stays. */
  const cancelAll = useCallback(() => cancelDeck.current?.abort(), []);

  return { copyCurrent, saveCurrent, saveAll, savePdf, cancelAll, exportingOne, exportingAll, deckKind, progress };
}

export type Exports = ReturnType<typeof useExports>;
