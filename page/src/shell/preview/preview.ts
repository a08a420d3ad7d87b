// Preview rendering: 85 ms after the last change (at once when no card is shown), with a
// provisional render in the fallback family when a web font takes longer than 250 ms. Only
// the newest render reaches the screen and the export canvas. The rendered canvas itself is shown (no
// PNG round trip per keystroke), and a change that leaves every render input equal
// to the shown card's draws nothing. Each card is first drawn at about the size of the stage (a
// fraction of the export's pixels, which the Qt web view rasters slowly); the export canvas
// follows after that paint and is dropped when the next change comes first.
import { useEffect, useRef, useState } from 'react';
import { drawableFont, ensureFont, FONTS, type FontEntry } from '../../engine/fonts';
import { renderCard } from '../../engine/render';
import type { PosterInput, Slide } from '../../engine/types-text';
import type { StudioModel } from '../studio';
import { tileQueue } from '../gallery/tile-queue';
import { hasWebSource, renderOptions, sampleText } from './render-options';
import { useHiddenAWhile } from '../frame/hidden-release';

export const DEBOUNCE_MS = 85;
export const PROVISIONAL_MS = 250;
export const SYSTEM_FONT_LABEL = '系统字体';
export const RENDER_MEASURE = 'pavu preview render';
// A stage smaller than this (hidden, or not laid out yet) gets no card of its own size.
const MIN_SCREEN_SCALE = 0.1;
export const PAINT_WAIT_MS = 100;

export interface PreviewState {
  /** The canvas on screen; the export canvas once `exportReady`. */
  canvas: HTMLCanvasElement | null;
  fontLabel: string;
  fontUsed: FontEntry;
  loadingFontId: string | null;
  exportReady: boolean;
  width: number;
  height: number;
  truncated: boolean;
  /** The body size the card was drawn with, in card units (1080 wide at 3:4). */
  bodySize: number;
  /** Bumped on every canvas shown; tests and benchmarks wait on it. */
  seq: number;
}

export interface ExportSnapshot {
  canvas: HTMLCanvasElement;
  input: PosterInput;
  card: Slide;
}

/** The stage the card is shown in, in device pixels: no card on it is larger. */
export interface ScreenSize {
  width: number;
  height: number;
}

/**
 * Resolves once the screen card is painted, or after `PAINT_WAIT_MS`: a window hidden in the
 * tray with its page still counted visible paints no frames, and the export card must come all the same.
 */
const afterPaint = () =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, PAINT_WAIT_MS);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });

/** Whether two lists of render inputs are equal item by item. */
const sameInputs = (a: readonly unknown[] | null, b: readonly unknown[]) => !!a && a.length === b.length && a.every((v, i) => v === b[i]);

export function usePreview(studio: StudioModel) {
  const [state, setState] = useState<PreviewState>({
    canvas: null, fontLabel: '', fontUsed: FONTS[0], loadingFontId: null, exportReady: false, width: 0, height: 0, truncated: false, bodySize: 0, seq: 0,
  });
  // The canvas kept for export, with the text and card it shows (for the file name).
  const exportCanvas = useRef<ExportSnapshot | null>(null);
  const seqRef = useRef(0);
  // The render inputs of the shown canvas when it is final (not a provisional render).
  const shownInputs = useRef<readonly unknown[] | null>(null);
  const shownCanvas = useRef<HTMLCanvasElement | null>(null);
  // Kept up to date by the stage.
  const screenSize = useRef<ScreenSize | null>(null);
  const away = useHiddenAWhile();
  const { ready, input, activeCard, theme, activeFont, ratio, prefs, background, media, deck, setRenderError } = studio;
  const typography = prefs.typography;

  useEffect(() => {
    if (!ready) return;
    if (away) {
      // Megabytes of pixels nobody sees; the next render follows the window's return.
      if (shownCanvas.current) shownCanvas.current.width = 0;
      shownCanvas.current = exportCanvas.current = shownInputs.current = null;
      setState((s) => ({ ...s, canvas: null, exportReady: false }));
      return;
    }
    // With no card on screen (at start, back from being hidden) nothing is being typed: draw at once.
    const wait = shownCanvas.current ? DEBOUNCE_MS : 0;
    const inputs = [input.attribution, input.kicker, input.sourceUrl, activeCard.text, activeCard.index, activeCard.total, activeCard.isCover,
      theme, activeFont, ratio, typography, prefs.author, prefs.qrCode, background, media.avatar, media.photo, media.qr, media.photoMode,
      deck.length];
    if (sameInputs(shownInputs.current, inputs)) {
      setState((s) => (s.exportReady && !s.loadingFontId ? s : { ...s, exportReady: true, loadingFontId: null }));
      return;
    }
    const abort = new AbortController();
    let provisional: ReturnType<typeof setTimeout> | undefined;
    // Gallery thumbnails wait until this render is on screen.
    const releaseTiles = tileQueue.hold();
    setState((s) => (s.exportReady ? { ...s, exportReady: false } : s));

    /** Renders the card, at `scale` or its export scale; null after a failure, which the studio shows. */
    const render = (font: FontEntry, scale?: number) => {
      try {
        return renderCard(
          { ...input, text: activeCard.text },
          theme,
          font,
          ratio,
          typography,
          { ...renderOptions(background, prefs, media, deck.length, activeCard), ...(scale ? { scale } : {}) },
        );
      } catch (e) {
        releaseTiles();
        setRenderError(e instanceof Error ? e : new Error(String(e ?? '')));
        return null;
      }
    };

    /**
     * The scale that fills the stage, when it is below the export's. The card's box on screen is
     * the stage fitted with the card's shape, so a canvas at least that large shows in the same box.
     */
    const screenScale = () => {
      const stage = screenSize.current;
      if (!stage || !ratio.height) return null;
      const scale = Math.min(stage.width / ratio.width, stage.height / ratio.height);
      return scale >= MIN_SCREEN_SCALE && scale < (typography.exportScale || 1) ? scale : null;
    };

    const draw = async (font: FontEntry, label: string, exportable: boolean) => {
      if (abort.signal.aborted) return;
      const quick = screenScale();
      if (quick) {
        const screen = render(font, quick);
        if (!screen) return;
        const seq = ++seqRef.current;
        shownInputs.current = null;
        setState((s) => ({ ...s, canvas: screen.canvas, seq, fontUsed: font, fontLabel: label, exportReady: false, truncated: screen.truncated, bodySize: screen.effectiveFontSize }));
        // A stand-in for a font still loading needs no export canvas.
        if (!exportable) return;
        await afterPaint();
        if (abort.signal.aborted) return;
      }
      const seq = ++seqRef.current;
      const started = performance.now();
      const result = render(font);
      if (!result) return;
      // Benchmarks observe this figure; the timeline keeps no copy.
      performance.measure(RENDER_MEASURE, { start: started });
      performance.clearMeasures(RENDER_MEASURE);
      if (exportable) exportCanvas.current = { canvas: result.canvas, input, card: activeCard };
      shownInputs.current = exportable ? inputs : null;
      const { canvas, pixelWidth, pixelHeight, truncated, effectiveFontSize } = result;
      shownCanvas.current = canvas;
      setState((s) => ({ ...s, canvas, seq, fontUsed: font, fontLabel: label, exportReady: exportable, width: pixelWidth, height: pixelHeight, truncated, bodySize: effectiveFontSize }));
      // On screen with the next frame.
      requestAnimationFrame(releaseTiles);
    };

    const debounce = setTimeout(() => {
      const font = activeFont;
      if (!hasWebSource(font)) {
        // A web font chosen before may still be loading; its mark goes with it.
        setState((s) => (s.loadingFontId ? { ...s, loadingFontId: null } : s));
        void draw(font, font.name, true);
        return;
      }
      setState((s) => ({ ...s, loadingFontId: font.id }));
      const fallback = drawableFont(font, null);
      provisional = setTimeout(() => void draw(fallback, SYSTEM_FONT_LABEL, false), PROVISIONAL_MS);
      ensureFont(font, sampleText(input), abort.signal)
        .catch(() => null)
        .then((family) => {
          if (abort.signal.aborted) return;
          clearTimeout(provisional);
          setState((s) => ({ ...s, loadingFontId: null }));
          void draw(family ? drawableFont(font, family) : fallback, family ? font.name : SYSTEM_FONT_LABEL, true);
        });
    }, wait);

    return () => {
      releaseTiles();
      abort.abort();
      clearTimeout(debounce);
      clearTimeout(provisional);
    };
    // The list names the card's fields one by one, as `inputs` above: an equal card under a new object draws nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, away, input, activeCard.text, activeCard.index, activeCard.total, activeCard.isCover, theme, activeFont, ratio, typography,
    prefs.author, prefs.qrCode, background, media.avatar, media.photo, media.qr, media.photoMode, deck.length, setRenderError]);

  return { ...state, exportCanvas, screenSize };
}

export type Preview = ReturnType<typeof usePreview>;
