// One look of the gallery drawn on the user's text, with its copy and download buttons.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { Check, Copy, Download, Loader2 } from 'lucide-react';
import { drawableFont, ensureFont, fallbackFamily, type FontEntry } from '../../engine/fonts';
import type { GalleryLook } from '../../engine/gallery';
import { hasWebSource } from '../preview/render-options';
import { useStudio } from '../studio';
import { copyLook, saveLook, type LookCopyState } from './look-exports';
import { tileQueue } from './tile-queue';
import { cacheKey, drawThumbnail, rememberThumbnail, thumbnailWidth, TILE_FONT_WAIT_MS, type TileContext } from './thumbnails';

/** The family to draw with: none while a web font is still within its wait, then the fallback, then the loaded one. */
function useTileFamily(font: FontEntry, sample: string): string | null {
  const [family, setFamily] = useState<string | null>(hasWebSource(font) ? null : font.family);
  useEffect(() => {
    if (!hasWebSource(font)) {
      setFamily(font.family);
      return;
    }
    setFamily(null);
    const abort = new AbortController();
    const fallback = fallbackFamily(font);
    const wait = setTimeout(() => setFamily((f) => f ?? fallback), TILE_FONT_WAIT_MS);
    ensureFont(font, sample, abort.signal)
      .catch(() => null)
      .then((loaded) => {
        if (abort.signal.aborted) return;
        clearTimeout(wait);
        setFamily(loaded ?? fallback);
      });
    return () => {
      abort.abort();
      clearTimeout(wait);
    };
  }, [font, sample]);
  return family;
}

/** The thumbnail for the look in the family at the tile's width, drawn through the page-wide queue unless cached. */
function useThumbnail(
  context: TileContext, look: GalleryLook, font: FontEntry, family: string | null, tile: RefObject<HTMLElement | null>,
): HTMLCanvasElement | null {
  const [thumbnail, setThumbnail] = useState<HTMLCanvasElement | null>(null);
  useLayoutEffect(() => {
    if (!family) return;
    const width = thumbnailWidth(tile.current);
    const key = cacheKey(look, family, width);
    const cached = context.cache.get(key);
    if (cached) {
      setThumbnail(cached);
      return;
    }
    let alive = true;
    tileQueue.add({
      stale: () => !alive,
      run: () => {
        const made = drawThumbnail(context, look, drawableFont(font, family), width);
        rememberThumbnail(context, key, made);
        setThumbnail(made);
      },
    });
    return () => {
      alive = false;
    };
  }, [context, look, font, family, tile]);
  return thumbnail;
}

/** Shows a copy of the cached thumbnail: a pixel copy is cheap, and the cached canvas stays free for the next tile. */
function ThumbnailCanvas({ thumbnail }: { thumbnail: HTMLCanvasElement }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const canvas = ref.current;
    const g = canvas?.getContext('2d');
    if (!canvas || !g) return;
    canvas.width = thumbnail.width;
    canvas.height = thumbnail.height;
    g.drawImage(thumbnail, 0, 0);
  }, [thumbnail]);
  return <canvas ref={ref} className="gallery-thumb-image" />;
}

export function GalleryTile({ look, context }: { look: GalleryLook; context: TileContext }) {
  const s = useStudio();
  const font = s.fonts.find((f) => f.id === look.fontId) ?? s.activeFont;
  const family = useTileFamily(font, context.sample);
  const thumbButton = useRef<HTMLButtonElement>(null);
  const thumbnail = useThumbnail(context, look, font, family, thumbButton);
  const [copyState, setCopyState] = useState<LookCopyState>('idle');
  const [saving, setSaving] = useState(false);
  const busy = useRef({ copying: false, saving: false });
  const { width, height = width } = context.previewRatio;

  const copy = () => {
    if (busy.current.copying) return;
    busy.current.copying = true;
    void copyLook(s, look, (state) => {
      busy.current.copying = state === 'copying';
      setCopyState(state);
    });
  };
  const save = () => {
    if (busy.current.saving) return;
    busy.current.saving = true;
    setSaving(true);
    void saveLook(s, look).finally(() => {
      busy.current.saving = false;
      setSaving(false);
    });
  };

  return (
    <div className="gallery-tile" data-look-id={look.id} data-drawn={thumbnail ? 'true' : 'false'}>
      <button
        ref={thumbButton}
        type="button"
        className="gallery-thumb"
        aria-label={`选用「${look.title}」`}
        style={{ aspectRatio: `${width} / ${height}` }}
        onClick={() => {
          s.applyLook(look);
          s.setGalleryOpen(false);
        }}
      >
        {/* Still text, not a spinner: eight spinners keep the window composing frames while the tiles draw. */}
        {thumbnail ? <ThumbnailCanvas thumbnail={thumbnail} /> : <span className="gallery-wait">渲染中…</span>}
        <span className="gallery-hover">选用此方案</span>
      </button>
      <div className="gallery-meta">
        <div className="gallery-words">
          <span className="gallery-look-title">{look.title}</span>
          <span className="gallery-look-tag">{look.tag}</span>
        </div>
        <div className="gallery-tile-actions">
          <button type="button" className="icon-btn" title="下载高清 PNG" aria-label={`下载「${look.title}」高清 PNG`} onClick={save}>
            {saving ? <Loader2 size={15} className="spin" /> : <Download size={15} />}
          </button>
          <button type="button" className="gallery-copy" aria-label={`复制「${look.title}」高清图`} onClick={copy}>
            {copyState === 'copying' ? <Loader2 size={13} className="spin" /> : copyState === 'copied' ? <Check size={13} /> : <Copy size={13} />}
            {copyState === 'copied' ? '已复制' : '复制'}
          </button>
        </div>
      </div>
    </div>
  );
}
