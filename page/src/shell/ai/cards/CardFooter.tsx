// The dialog's footer while the mode has cards: carry them to the caption mode, close,
// or apply them to the canvas.
import { sourcePieceCount } from '../../../ai/writing/card-list';
import type { Writing } from '../writing/use-writing';

export function CardFooter({ w }: { w: Writing }) {
  const { list, mode } = w;
  const cards = list.all[mode].cards;
  const count = list.view === 'source' ? sourcePieceCount(list.source) : cards.length;
  const empty = list.view === 'source' ? list.source.trim() === '' : cards.every((c) => c.text.trim() === '');
  // While new cards are written the old ones are on their way out, and the one cancel is the generation's.
  const replacing = w.runningMode === mode;
  return (
    <footer className="aw-footer">
      <span className="aw-footer-note">应用前会自动保存当前草稿到「最近草稿」，随时可撤销恢复。</span>
      <button className="btn btn-ghost" title="把当前卡片内容直接带去生成小红书标题与标签" disabled={replacing} onClick={w.carryToCaption}>顺便写配文标签</button>
      {!replacing && <button className="btn btn-soft" onClick={w.close}>取消</button>}
      <button className="btn btn-primary" disabled={empty || replacing} onClick={w.applyToCanvas}>应用 {count} 张卡片到画布</button>
    </footer>
  );
}
