// A small studio around the style and content panels: the style change with the studio's
// undo history, prefs and imported fonts kept across reloads, the card rendered on
// every change. Playwright drives it through the panels and probes the card's pixels.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import {
  DEFAULT_INPUT,
  drawableFont,
  findRatio,
  findTheme,
  fontList,
  loadCustomFonts,
  normalizePrefs,
  renderCard,
  resolveBackground,
  resolveCardFont,
  smartHighlight,
  splitDeck,
  type FontEntry,
  type PosterInput,
  type Prefs,
} from '../../src/engine';
import { changeStyle, installStyle, undoStyle } from '../../src/shell/storage/style-history';
import { ContentPanels, FontTab, StyleTab, TypographyTab, useMedia, usePhotoPaste, type StyleUpdate, type ToastTone } from '../../src/shell/panels';

const PREFS_KEY = 'tessaro_prefs_v2';

type Tab = 'style' | 'font' | 'content' | 'typography';

export interface PanelsHarness {
  prefs(): Prefs;
  undo(): void;
  setText(text: string): void;
  selectCard(index: number): void;
  card(): { index: number; total: number; width: number; height: number };
  /** RGBA at logical coordinates of the shown card. */
  pixel(x: number, y: number): [number, number, number, number];
  countColour(hex: string, tolerance: number, region?: { x: number; y: number; w: number; h: number }): number;
  toasts(): Array<{ text: string; tone: ToastTone }>;
  /** Stored size of a medium, or null. */
  mediaSize(kind: 'photo' | 'avatar' | 'qr'): Promise<{ width: number; height: number; type: string } | null>;
}

declare global {
  interface Window {
    pavuPanels: PanelsHarness;
    pavuReady: boolean;
  }
}

function readPrefs(): Prefs {
  try {
    return normalizePrefs(JSON.parse(localStorage.getItem(PREFS_KEY) ?? 'null'));
  } catch {
    return normalizePrefs(null);
  }
}

function useStyleHistory() {
  const [history, setHistory] = useState(() => installStyle(readPrefs()));
  const prefs = history.current;
  // performance.now() restarts with every page load; a fresh history starts a new step anyway.
  const apply = useCallback((update: StyleUpdate) => {
    setHistory((h) => changeStyle(h, typeof update === 'function' ? update : (old: Prefs) => ({ ...old, ...update }), performance.now()));
  }, []);
  const undo = useCallback(() => setHistory(undoStyle), []);
  useEffect(() => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ ...prefs, showSelectionPill: prefs.enabled }));
  }, [prefs]);
  return { prefs, apply, undo };
}

function Studio() {
  const { prefs, apply, undo } = useStyleHistory();
  const [tab, setTab] = useState<Tab>(() => (new URLSearchParams(location.search).get('tab') as Tab) || 'style');
  const [input, setInput] = useState<PosterInput>(() => ({
    ...DEFAULT_INPUT,
    sourceUrl: new URLSearchParams(location.search).get('source') ?? undefined,
  }));
  const [cardIndex, setCardIndex] = useState(0);
  const [imported, setImported] = useState<readonly FontEntry[]>([]);
  const [toasts, setToasts] = useState<Array<{ text: string; tone: ToastTone }>>([]);
  const notify = useCallback((text: string, tone: ToastTone) => setToasts((t) => [...t, { text, tone }]), []);
  const media = useMedia(apply, notify);
  usePhotoPaste(true, (file) => void media.upload('photo', file));
  const canvasHost = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void loadCustomFonts().then((fonts) => {
      setImported(fonts);
      window.pavuReady = true;
    });
  }, []);

  const deck = useMemo(() => splitDeck(input.text, prefs.ratioId, prefs.typography.carouselMode), [input.text, prefs.ratioId, prefs.typography.carouselMode]);
  const shown = Math.min(cardIndex, deck.length - 1);
  const result = useMemo(() => {
    const slide = deck[shown];
    const fonts = fontList([...imported]);
    const font = resolveCardFont(fonts, prefs.fontId, prefs.slideFontOverrides, shown);
    return renderCard({ ...input, text: slide.text }, findTheme(prefs.themeId), drawableFont(font, font.isCustom ? font.family : null), findRatio(prefs.ratioId), { ...prefs.typography, exportScale: 1 }, {
      backgroundOverride: resolveBackground(prefs.typography),
      author: prefs.author,
      qrCode: prefs.qrCode,
      qrImage: media.qr?.image,
      avatarImage: media.avatar?.image,
      photoImage: media.photo?.image,
      photoMode: media.photoMode,
      slideMeta: deck.length > 1 ? { index: shown, total: deck.length, isCover: slide.isCover } : undefined,
    });
  }, [deck, shown, input, prefs, imported, media.qr, media.avatar, media.photo, media.photoMode]);

  useEffect(() => {
    const host = canvasHost.current!;
    host.replaceChildren(result.canvas);
    result.canvas.style.width = '100%';
    result.canvas.dataset.testid = 'card';
  }, [result]);

  window.pavuPanels = {
    prefs: () => prefs,
    undo,
    setText: (text) => setInput((i) => ({ ...i, text })),
    selectCard: setCardIndex,
    card: () => ({ index: shown, total: deck.length, width: result.logicalWidth, height: result.logicalHeight }),
    pixel: (x, y) => Array.from(result.canvas.getContext('2d')!.getImageData(x, y, 1, 1).data) as [number, number, number, number],
    countColour(hex, tol, region) {
      const r = region ?? { x: 0, y: 0, w: result.canvas.width, h: result.canvas.height };
      const d = result.canvas.getContext('2d')!.getImageData(r.x, r.y, r.w, r.h).data;
      const n = parseInt(hex.slice(1), 16);
      const [cr, cg, cb] = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
      let count = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (Math.abs(d[i] - cr) <= tol && Math.abs(d[i + 1] - cg) <= tol && Math.abs(d[i + 2] - cb) <= tol) count++;
      }
      return count;
    },
    toasts: () => toasts,
    async mediaSize(kind) {
      const item = media[kind];
      if (!item) return null;
      return { width: item.image.naturalWidth, height: item.image.naturalHeight, type: item.url.slice(5, item.url.indexOf(';')) };
    },
  };

  const tabs: Array<[Tab, string]> = [['style', '版式'], ['font', '字体'], ['content', '内容'], ['typography', '排版']];
  return (
    <div style={{ display: 'flex', height: '100vh', font: '13px system-ui, "Noto Sans CJK SC", sans-serif', background: '#EFEDE8' }}>
      <div style={{ flex: 1, minWidth: 0, padding: 16, overflow: 'auto' }}>
        <div ref={canvasHost} style={{ maxWidth: 360, margin: '0 auto' }} />
      </div>
      <aside style={{ width: 320, flex: 'none', display: 'flex', flexDirection: 'column', background: '#FBFAF7', borderLeft: '1px solid #E6E2DA' }}>
        <div role="tablist" style={{ display: 'flex', borderBottom: '1px solid #E6E2DA' }}>
          {tabs.map(([id, label]) => (
            <button key={id} role="tab" aria-selected={tab === id} onClick={() => setTab(id)}
              style={{ flex: 1, padding: '9px 0', border: 0, background: 'none', fontWeight: tab === id ? 700 : 400, borderBottom: tab === id ? '2px solid #C2532E' : '2px solid transparent' }}>
              {label}
            </button>
          ))}
        </div>
        <div style={{ flex: 1, overflow: 'auto', padding: 12 }}>
          {tab === 'style' && (
            <StyleTab prefs={prefs} applyStyle={apply} notify={notify} text={input.text} savedRecipes={[]}
              onSmartHighlight={() => setInput((i) => ({ ...i, text: smartHighlight(i.text) }))} />
          )}
          {tab === 'font' && (
            <FontTab prefs={prefs} applyStyle={apply} notify={notify} importedFonts={imported} setImportedFonts={setImported}
              onUseFont={(fontId) => apply((p) => ({ ...p, fontId, slideFontOverrides: {} }))} />
          )}
          {tab === 'content' && (
            <>
              <textarea aria-label="正文" value={input.text} rows={4} style={{ width: '100%', boxSizing: 'border-box', marginBottom: 8 }}
                onChange={(e) => setInput((i) => ({ ...i, text: e.target.value }))} />
              <ContentPanels prefs={prefs} applyStyle={apply} input={input} onInputChange={setInput} media={media} />
            </>
          )}
          {tab === 'typography' && (
            <TypographyTab prefs={prefs} applyStyle={apply} autoSaveToDefault={false} onAutoSaveChange={() => undefined}
              exportFolderLabel="~/Pictures/Pavu" onOpenPreferences={() => undefined} />
          )}
        </div>
        <div data-testid="toast" style={{ padding: 6, fontSize: 11, borderTop: '1px solid #E6E2DA', minHeight: 16 }}>{toasts.at(-1)?.text}</div>
      </aside>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<Studio />);
