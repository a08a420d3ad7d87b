import { Images, LayoutGrid, Smartphone, Type } from 'lucide-react';
import { FontPopover } from '../editor/FontPopover';
import type { Preview } from '../preview/preview';
import { useStudio } from '../studio';

/** Body sizes under this (card units) read as small print on a phone. */
const SMALL_BODY = 36;

export function StatusBar({ preview }: { preview: Preview }) {
  const s = useStudio();
  const count = s.deck.length;
  const card = s.activeCard;
  const loading = preview.loadingFontId ? s.fonts.find((f) => f.id === preview.loadingFontId) : undefined;
  const position = count > 1 ? (card.isCover && s.shownIndex === 0 ? `封面 · 第 1 / ${count} 张` : `第 ${s.shownIndex + 1} / ${count} 张`) : '';
  // A single card whose text did not fit, or fits only in type too small to read in a feed.
  const crowded = preview.truncated || (s.prefs.ratioId !== 'auto' && preview.bodySize > 0 && preview.bodySize < SMALL_BODY);
  const offers = !s.albumOn && count === 1 && crowded;
  return (
    <div className="statusbar" data-testid="statusbar">
      {position && <span className="status-item strong" data-testid="card-position">{position}</span>}
      {preview.width > 0 && (
        <span className="status-item mono">
          {preview.width} × {preview.height}
        </span>
      )}
      <FontPopover loadingId={preview.loadingFontId}>
        <button className="chip" data-testid="font-chip">
          <Type size={13} />
          {loading ? `正在加载「${loading.name}」…` : `字体：${preview.fontLabel || s.activeFont.name}${s.cardOwnFont ? '（单页）' : ''}`}
        </button>
      </FontPopover>
      <span className="status-spacer" />
      {offers && (
        <>
          <button className="chip chip-accent" onClick={() => s.applyStyle((p) => ({ ...p, ratioId: 'auto' }))}>
            切至自适应长图
          </button>
          <button className="chip chip-accent" onClick={() => s.setTypography({ carouselMode: true })}>
            拆为多图组图
          </button>
        </>
      )}
      {!s.albumOn && (
        <button className={s.feedOn ? 'chip on' : 'chip'} onClick={() => s.setFeedOn((on) => !on)}>
          <Smartphone size={13} />
          {s.feedOn ? '退出信息流' : '信息流预览'}
        </button>
      )}
      <button className={s.albumOn ? 'chip on' : 'chip'} onClick={() => s.setAlbumOn((on) => !on)}>
        {s.albumOn ? <Images size={13} /> : <LayoutGrid size={13} />}
        {s.albumOn ? '返回单图' : '相册总览'}
      </button>
    </div>
  );
}
