// The inspiration gallery: batches of looks drawn live on the user's text.
import { useEffect, useMemo, useRef, type KeyboardEvent } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { ChevronLeft, ChevronRight, Shuffle, X } from 'lucide-react';
import { GALLERY_FILTERS, type GalleryFilter } from '../../engine/gallery';
import { useStudio } from '../studio';
import { shownBatch } from './batches';
import { GalleryTile } from './GalleryTile';
import { tileContext } from './thumbnails';
import './gallery.css';

export const GALLERY_FILTER_LABELS: Readonly<Record<GalleryFilter, string>> = {
  all: '全部推荐',
  light: '浅色雅致',
  dark: '暗夜质感',
  editorial: '书报复古',
  minimal: '现代极简',
};

function GalleryBody() {
  const s = useStudio();
  const { gallery } = s;
  const context = useMemo(
    () =>
      tileContext({
        input: s.input,
        cardText: s.activeCard.text,
        ratio: s.ratio,
        typography: s.prefs.typography,
        author: s.prefs.author,
        qrCode: s.prefs.qrCode,
        media: s.media,
      }),
    [s.input, s.activeCard.text, s.ratio, s.prefs.typography, s.prefs.author, s.prefs.qrCode, s.media],
  );
  const grid = useRef<HTMLDivElement>(null);
  const batch = shownBatch(gallery);
  useEffect(() => {
    grid.current?.scrollTo({ top: 0 });
  }, [batch]);

  // R or Space asks for the next batch, as the button does; Space on a focused control presses that control.
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.metaKey || e.ctrlKey || e.altKey || e.nativeEvent.isComposing) return;
    if (e.code === 'KeyR' || (e.code === 'Space' && e.target === e.currentTarget)) {
      e.preventDefault();
      s.showNextBatch();
    }
  };

  return (
    <Dialog.Content
      className="gallery"
      aria-describedby={undefined}
      data-testid="gallery"
      onKeyDown={onKeyDown}
      // The panel itself takes the focus, so R and Space work at once and no button looks pressed.
      onOpenAutoFocus={(e) => {
        e.preventDefault();
        (e.currentTarget as HTMLElement | null)?.focus();
      }}
    >
      <div className="gallery-head">
        <div className="gallery-heading">
          <Dialog.Title className="gallery-title">灵感画廊</Dialog.Title>
          <p className="gallery-line">用你的文字实时试装 · 点击「换一批」持续混搭新封面 · 点海报直接套用</p>
        </div>
        <div className="gallery-actions">
          {gallery.shown > 0 && (
            <button type="button" className="btn btn-soft" onClick={s.showPreviousBatch}>
              <ChevronLeft size={15} />
              上一批
            </button>
          )}
          {gallery.shown < gallery.batches.length - 1 && (
            <button type="button" className="btn btn-soft" onClick={s.showLaterBatch}>
              下一批
              <ChevronRight size={15} />
            </button>
          )}
          <button type="button" className="btn btn-primary" onClick={s.showNextBatch}>
            <Shuffle size={15} />
            换一批
          </button>
          <Dialog.Close asChild>
            <button type="button" className="icon-btn" aria-label="关闭灵感画廊">
              <X size={17} />
            </button>
          </Dialog.Close>
        </div>
      </div>
      <div className="gallery-filters" role="group" aria-label="画廊筛选">
        {GALLERY_FILTERS.map((filter) => (
          <button
            key={filter}
            type="button"
            className={`chip${filter === gallery.filter ? ' on' : ''}`}
            aria-pressed={filter === gallery.filter}
            onClick={() => s.changeGalleryFilter(filter)}
          >
            {GALLERY_FILTER_LABELS[filter]}
          </button>
        ))}
      </div>
      <div className="gallery-grid" ref={grid} data-batch={gallery.shown} data-batches={gallery.batches.length}>
        {batch.map((look) => (
          <GalleryTile key={look.id} look={look} context={context} />
        ))}
      </div>
    </Dialog.Content>
  );
}

export function GalleryDialog() {
  const s = useStudio();
  return (
    <Dialog.Root open={s.galleryOpen} onOpenChange={(open) => !open && s.setGalleryOpen(false)}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <GalleryBody />
      </Dialog.Portal>
    </Dialog.Root>
  );
}
