// Export actions: copy the current card, save it, save every card into a new folder.
import { useCallback, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { loadDeckFonts, renderDeckImages, type DeckProgress } from '../preview/deck-images';
import { encodeCanvas, FORMAT_TYPES } from './encode';
import { announceSaved, copyPng, saveImageFile, startImageFolder } from './outputs';
import type { Preview } from '../preview/preview';
import type { StudioModel } from '../studio';
import { deckNames, singleFileName } from './titles';
import { toast } from '../frame/toast';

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

export function useExports(studio: StudioModel, preview: Preview) {
  const [exportingOne, setExportingOne] = useState(false);
  const [exportingAll, setExportingAll] = useState(false);
  const [deckProgress, setDeckProgress] = useState<DeckProgress | null>(null);
  // Cancels the deck export until its folder is finished.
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

  const saveAll = useCallback(async () => {
    const s = now.current.studio;
    if (s.deck.length <= 1 || busyAll.current) return;
    busyAll.current = true;
    setExportingAll(true);
    const abort = new AbortController();
    cancelDeck.current = abort;
    const { input, deck, prefs } = s;
    const names = deckNames(input, deck, deck.length, prefs.typography.exportFormat, new Date());
    // Each card goes to the host as soon as it is encoded.
    const folder = startImageFolder(names.folder, directSave());
    try {
      await nextFrame();
      const look = { input, deck, prefs, fonts: s.fonts, theme: s.theme, ratio: s.ratio, background: s.background, media: s.media };
      let count = 0;
      setDeckProgress({ drawn: 0, encoded: 0, total: deck.length });
      await renderDeckImages(look, await loadDeckFonts(look), (image) => folder.add({ name: names.files[count++], bytes: image.bytes }), {
        signal: abort.signal,
        onProgress: (p) => {
          // Committed now: the next card holds the thread for a while.
          flushSync(() => setDeckProgress(p));
          return showFrame();
        },
      });
      abort.signal.throwIfAborted();
      cancelDeck.current = null;
      setDeckProgress({ drawn: deck.length, encoded: deck.length, total: deck.length });
      const saved = await folder.finish();
      if (saved) {
        announceSaved(saved, saved.downloaded ? `已下载 ${count} 张组图：${saved.name}` : `已导出 ${count} 张组图到文件夹：${saved.name}`);
      }
    } catch {
      folder.cancel();
      if (abort.signal.aborted) toast.show('已取消导出组图', 'info');
      else toast.show('批量导出失败，请重试', 'error');
    } finally {
      cancelDeck.current = null;
      busyAll.current = false;
      setExportingAll(false);
      setDeckProgress(null);
    }
  }, []);

  /** Stops a deck export until its folder is finished: nothing of it stays. */
  const cancelAll = useCallback(() => cancelDeck.current?.abort(), []);

  return { copyCurrent, saveCurrent, saveAll, cancelAll, exportingOne, exportingAll, deckProgress };
}

export type Exports = ReturnType<typeof useExports>;
