import { useLayoutEffect, useRef, useState, type DragEvent, type MutableRefObject } from 'react';
import { ArrowLeft, ArrowRight, ChevronLeft, ChevronRight, Heart, Loader2, MessageCircle, Pencil, Plus, Trash2 } from 'lucide-react';
import * as Dialog from '@radix-ui/react-dialog';
import { useAlbumThumbs } from './album';
import { drawReduced, screenPixels } from './display';
import type { Exports } from '../export/exports';
import type { Preview, ScreenSize } from './preview';
import { useStudio } from '../studio';

export function Stage({ preview, exports }: { preview: Preview; exports: Exports }) {
  const s = useStudio();
  const [dragging, setDragging] = useState(false);
  const body = useStageSize(preview.screenSize);
  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
  return (
    <section
      className="stage"
      onDragOver={(e) => {
        if (!hasFiles(e)) return;
        e.preventDefault();
        setDragging(true);
      }}
      onDragLeave={(e) => {
        if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
        setDragging(false);
      }}
      onDrop={(e) => {
        if (!hasFiles(e)) return;
        e.preventDefault();
        setDragging(false);
        s.dropPhoto(e.dataTransfer.files);
      }}
    >
      <div className="stage-body" ref={body}>{s.albumOn ? <Album /> : <SingleView preview={preview} exports={exports} />}</div>
      {dragging && <div className="drop-overlay">松开即可将图片嵌入海报</div>}
    </section>
  );
}

/** Keeps `size` at the stage body's size in device pixels. */
function useStageSize(size: MutableRefObject<ScreenSize | null>) {
  const body = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = body.current;
    if (!element) return;
    const measure = () => {
      const ratio = window.devicePixelRatio || 1;
      size.current = { width: Math.ceil(element.clientWidth * ratio), height: Math.ceil(element.clientHeight * ratio) };
    };
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(element);
    return () => watch.disconnect();
  }, [size]);
  return body;
}

function SingleView({ preview, exports }: { preview: Preview; exports: Exports }) {
  const s = useStudio();
  const [pulse, setPulse] = useState(0);
  const many = s.deck.length > 1;
  const copy = () => {
    void exports.copyCurrent();
    const id = Date.now();
    setPulse(id);
    setTimeout(() => setPulse((p) => (p === id ? 0 : p)), 520);
  };
  const image = preview.canvas ? (
    <div className="preview-frame" onDoubleClick={copy}>
      <ShownCanvas canvas={preview.canvas} seq={preview.seq} />
      <span className="copy-hint">双击复制</span>
      {pulse !== 0 && <span className="copy-pulse">已复制</span>}
    </div>
  ) : (
    <div className="preview-wait">
      <Loader2 size={22} className="spin" />
      <span>正在排版渲染…</span>
    </div>
  );
  return (
    <div className="single">
      <div className="single-row">
        {many && (
          <button className="round-btn" aria-label="上一张" disabled={s.shownIndex === 0} onClick={() => s.selectCard(s.shownIndex - 1)}>
            <ChevronLeft size={20} />
          </button>
        )}
        {s.feedOn ? (
          <div className="feed">
            <div className="feed-head">
              <span className="feed-avatar" />
              <span className="feed-title">信息流预览</span>
              <span className="feed-badge">双击复制</span>
            </div>
            {image}
            <div className="feed-foot">
              <span><Heart size={14} /> 128</span>
              <span><MessageCircle size={14} /> 24</span>
            </div>
          </div>
        ) : (
          image
        )}
        {many && (
          <button
            className="round-btn"
            aria-label="下一张"
            disabled={s.shownIndex >= s.deck.length - 1}
            onClick={() => s.selectCard(s.shownIndex + 1)}
          >
            <ChevronRight size={20} />
          </button>
        )}
      </div>
      {many && (
        <div className="dots">
          {s.deck.map((card) => (
            <button
              key={card.index}
              className={card.index === s.shownIndex ? 'dot-btn on' : 'dot-btn'}
              aria-label={`切换到第 ${card.index + 1} 张`}
              aria-current={card.index === s.shownIndex}
              onClick={() => s.selectCard(card.index)}
            />
          ))}
        </div>
      )}
    </div>
  );
}

/** The start-up benchmark (bench/startup.mjs) reads this mark: the frame that first shows a card. */
const FIRST_CARD_MARK = 'pavu first card';
let firstCardMarked = false;

function markFirstCard() {
  if (firstCardMarked) return;
  firstCardMarked = true;
  requestAnimationFrame(() => performance.mark(FIRST_CARD_MARK));
}

/**
 * Shows the rendered card reduced to its displayed size. The export canvas stays in the layout,
 * unseen, so the card keeps the size and place it always had; the reduction is drawn over it
 * and again whenever that size changes.
 */
function ShownCanvas({ canvas, seq }: { canvas: HTMLCanvasElement; seq: number }) {
  const slot = useRef<HTMLDivElement>(null);
  const shown = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const view = shown.current;
    if (!slot.current || !view) return;
    canvas.className = 'preview-source';
    canvas.setAttribute('aria-hidden', 'true');
    if (slot.current.firstChild !== canvas) slot.current.replaceChildren(canvas, view);
    view.dataset.seq = String(seq);
    const redraw = () => {
      const box = canvas.getBoundingClientRect();
      const frame = view.offsetParent?.getBoundingClientRect();
      if (!frame || box.width === 0 || box.height === 0) return;
      // On whole screen pixels, so that the reduction reaches the screen without another resampling.
      const place = screenPixels(box);
      view.style.left = `${place.left - frame.left}px`;
      view.style.top = `${place.top - frame.top}px`;
      view.style.width = `${place.cssWidth}px`;
      view.style.height = `${place.cssHeight}px`;
      if (view.width !== place.width || view.height !== place.height || view.dataset.drawn !== String(seq)) {
        view.width = place.width;
        view.height = place.height;
        drawReduced(view, canvas);
        view.dataset.drawn = String(seq);
        markFirstCard();
      }
    };
    redraw();
    const watch = new ResizeObserver(redraw);
    watch.observe(canvas);
    window.addEventListener('resize', redraw);
    return () => {
      watch.disconnect();
      window.removeEventListener('resize', redraw);
    };
  }, [canvas, seq]);
  return (
    <div className="preview-slot" ref={slot}>
      <canvas className="preview-image" role="img" aria-label="海报预览" ref={shown} />
    </div>
  );
}

function Album() {
  const s = useStudio();
  const thumbs = useAlbumThumbs(s);
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  const count = s.deck.length;
  return (
    <div className="album" data-testid="album">
      {s.deck.map((card, i) => {
        const own = count > 1 ? s.prefs.slideFontOverrides[i] : undefined;
        const ownName = own && own !== s.prefs.fontId ? s.fonts.find((f) => f.id === own)?.name : undefined;
        const thumb = thumbs?.[i];
        return (
          <div className={i === s.shownIndex ? 'tile on' : 'tile'} key={i} data-testid="album-tile">
            <div className="tile-head">
              <span className="tile-no">{String(i + 1).padStart(2, '0')}{card.isCover && i === 0 ? ' 封面' : ''}</span>
              {ownName && <span className="tile-chip">{ownName}</span>}
              {thumb?.truncated && <span className="tile-chip warn">偏满</span>}
            </div>
            <button
              className="tile-thumb"
              onClick={() => {
                s.selectCard(i);
                s.setAlbumOn(false);
              }}
            >
              {thumb?.url ? <img src={thumb.url} alt={`第 ${i + 1} 张`} /> : <span className="tile-wait">渲染中…</span>}
            </button>
            <div className="tile-actions">
              <button className="icon-btn sm" title="前移一页" aria-label="前移一页" disabled={i === 0} onClick={() => s.moveCard(i, i - 1)}>
                <ArrowLeft size={14} />
              </button>
              <button className="icon-btn sm" title="后移一页" aria-label="后移一页" disabled={i === count - 1} onClick={() => s.moveCard(i, i + 1)}>
                <ArrowRight size={14} />
              </button>
              <button className="btn btn-ghost sm" onClick={() => setEditing({ index: i, text: card.text })}>
                <Pencil size={13} />
                编辑
              </button>
              <button className="icon-btn sm danger" title="删除" aria-label={`删除第 ${i + 1} 张`} disabled={count <= 1} onClick={() => s.deleteCard(i)}>
                <Trash2 size={14} />
              </button>
            </div>
          </div>
        );
      })}
      <button className="tile tile-add" onClick={s.addCard}>
        <Plus size={22} />
        <span>新增一页卡片</span>
        <small>自动追加 === 分页</small>
      </button>
      <Dialog.Root open={!!editing} onOpenChange={(open) => !open && setEditing(null)}>
        <Dialog.Portal>
          <Dialog.Overlay className="dialog-overlay" />
          <Dialog.Content className="dialog" aria-describedby={undefined}>
            <Dialog.Title className="dialog-title">
              编辑第 {(editing?.index ?? 0) + 1} / {count} 张卡片
            </Dialog.Title>
            <textarea
              className="textarea"
              rows={8}
              value={editing?.text ?? ''}
              onChange={(e) => setEditing((ed) => (ed ? { ...ed, text: e.target.value } : ed))}
            />
            <div className="dialog-actions">
              <Dialog.Close asChild>
                <button className="btn btn-ghost">取消</button>
              </Dialog.Close>
              <button
                className="btn btn-primary"
                onClick={() => {
                  if (editing && editing.text.trim()) s.editCard(editing.index, editing.text.trim());
                  setEditing(null);
                }}
              >
                保存修改
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </div>
  );
}
