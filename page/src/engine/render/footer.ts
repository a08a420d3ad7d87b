import type { Palette } from '../colour';
import type { AuthorInfo } from '../prefs';
import { drawCover, setShadow, stageDate, two } from '../stage/util';
import type { DrawnList } from './drawn';
import { fitTextOn } from './fit';
import { addRoundRect, roundRect } from './highlight';
import { fontString } from './layout';
import type { QrState } from './qr';

export interface FooterBox {
  left: number;
  right: number;
  bottom: number;
  width: number;
  footerRuleYOffset: number;
}

export interface FooterEnv {
  box: FooterBox;
  palette: Palette;
  centred: boolean;
  attribution: string;
  authorBar: boolean;
  author: AuthorInfo;
  avatar?: CanvasImageSource | null;
  readingCount: number;
  qr: QrState;
  cardStack: string;
  sansStack: string;
  /** Today, for the date when no valid custom date is set. */
  now: Date;
  /** The theme's seal: its side, and how to paint it with its top-left corner at (x, y); the footer keeps room for it at its right end. */
  seal?: { size: number; paint(x: number, y: number, size: number): void };
}

const QR_SIZE = 92;

/** Smallest QR module, in units: 3 device pixels on a card exported at scale 1. */
const QR_MODULE_MIN = 3;

/** The QR block's side: `base`, or larger so that a module of a long code stays scannable. */
export function qrBlockSize(qr: QrState, base = QR_SIZE): number {
  return qr.matrix ? Math.max(base, Math.ceil(16 + QR_MODULE_MIN * qr.matrix.size)) : base;
}

/** The footer's height with a QR block of `size` (92 gives 122, or 142 with attribution and author bar). */
export function qrFooterReserve(size: number, both: boolean): number {
  return size + 30 + (both ? 20 : 0);
}

/** «YYYY.MM.DD» of the custom date when it names a real day, else of today. */
export function footerDate(custom: string | undefined, now: Date): string {
  const d = stageDate(custom, now);
  return `${d.year}.${two(d.month)}.${two(d.day)}`;
}

/** Attribution line as drawn: "—— " in front unless it already starts with a dash or a dot. */
export function attributionText(text: string): string {
  return text.startsWith('—') || text.startsWith('·') ? text : `—— ${text}`;
}

export function drawFooter(ctx: CanvasRenderingContext2D, drawn: DrawnList, env: FooterEnv): void {
  const { box, palette: pal, qr } = env;
  const hasAttr = env.attribution !== '';
  if (!hasAttr && !env.authorBar && !qr.active) return;
  const both = hasAttr && env.authorBar;
  const qrSize = qrBlockSize(qr);
  const qrY = box.bottom - qrSize - 2;
  const ruleY = qr.active
    ? qrY - (both ? 28 : 14)
    : both ? box.bottom - 108 : box.bottom - box.footerRuleYOffset - 42;
  ctx.save();
  ctx.fillStyle = pal.rule;
  ctx.fillRect(box.left, ruleY, box.width, 1);
  drawn.add('ornament', 'footer rule', box.left, ruleY, box.width, 1);
  const qrX = box.right - qrSize;
  // the seal sits at the right end of the footer's bottom line, before the QR block
  const lineEnd = qr.active ? qrX - 14 : box.right;
  const sealSize = env.seal?.size ?? 0;
  const sealRoom = env.seal ? sealSize + 12 : 0;
  const textW = qr.active ? Math.max(160, box.width - qrSize - 24 - sealRoom) : box.width - sealRoom;
  const bottomLineY = env.authorBar
    ? box.bottom - (qr.active ? 26 : 24)
    : hasAttr ? (qr.active ? box.bottom - 48 : box.bottom - 20) - 8 : qrY + qrSize / 2;
  if (env.seal) env.seal.paint(lineEnd - sealSize, bottomLineY - sealSize / 2, sealSize);

  if (hasAttr) {
    ctx.font = fontString(500, 23, env.cardStack);
    ctx.fillStyle = pal.soft;
    const text = fitTextOn(ctx, attributionText(env.attribution), textW);
    const baseline = qr.active
      ? env.authorBar ? ruleY + 34 : box.bottom - 48
      : env.authorBar ? box.bottom - 72 : box.bottom - 20;
    if (env.centred && !qr.active) {
      ctx.textAlign = 'center';
      const centred = fitTextOn(ctx, attributionText(env.attribution), box.width - 2 * sealRoom);
      drawn.text(ctx, 'attribution', centred, box.left + box.width / 2, baseline);
      ctx.textAlign = 'left';
    } else {
      drawn.text(ctx, 'attribution', text, box.left, baseline);
    }
  }
  if (env.authorBar) drawAuthorBar(ctx, drawn, env, textW, lineEnd - sealRoom);
  if (qr.active) {
    drawQrBlock(ctx, qr, qrX, qrY, qrSize, pal);
    drawn.add('ornament', 'qr', qrX, qrY, qrSize, qrSize);
    if (qr.caption) {
      ctx.textAlign = 'right';
      if (!hasAttr && !env.authorBar) {
        ctx.font = fontString(500, 18, env.sansStack);
        ctx.fillStyle = pal.soft;
        drawn.text(ctx, 'qr caption', fitTextOn(ctx, qr.caption, textW), qrX - 16 - sealRoom, qrY + qrSize / 2 + 6);
      } else {
        ctx.font = fontString(500, 15, env.sansStack);
        ctx.fillStyle = pal.muted;
        drawn.text(ctx, 'qr caption', fitTextOn(ctx, qr.caption, 160), qrX - 14, env.authorBar ? ruleY + 34 : box.bottom - 12);
      }
    }
  }
  ctx.restore();
}

/** The author bar; its right-aligned date and count end at `end`. */
function drawAuthorBar(ctx: CanvasRenderingContext2D, drawn: DrawnList, env: FooterEnv, textW: number, end: number): void {
  const { box, palette: pal, author, qr } = env;
  const y = box.bottom - (qr.active ? 26 : 24);
  let x = box.left;
  ctx.save();
  ctx.textBaseline = 'middle';
  if (env.avatar) {
    ctx.save();
    ctx.beginPath();
    ctx.arc(x + 18, y, 18, 0, Math.PI * 2);
    ctx.clip();
    drawCover(ctx, env.avatar, x, y - 18, 36, 36);
    ctx.restore();
    ctx.strokeStyle = pal.rule;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.arc(x + 18, y, 18, 0, Math.PI * 2);
    ctx.stroke();
    drawn.add('ornament', 'avatar', x, y - 18, 36, 36);
    x += 48;
  }
  const name = author.name.trim();
  if (name) {
    ctx.font = fontString(600, 21, env.sansStack);
    ctx.fillStyle = pal.ink;
    const text = fitTextOn(ctx, name, textW * 0.44);
    drawn.text(ctx, 'author name', text, x, y);
    x += ctx.measureText(text).width + 10;
  }
  const handle = author.handle.trim();
  if (handle) {
    ctx.font = fontString(400, 18, env.sansStack);
    ctx.fillStyle = pal.muted;
    const room = qr.active ? Math.max(50, box.left + textW - x - 8) : Math.max(60, end - x - 150);
    drawn.text(ctx, 'author handle', fitTextOn(ctx, handle, room), x, y);
  }
  const meta: string[] = [];
  if (author.showDate) meta.push(footerDate(author.customDate, env.now));
  if (author.showReadingMeta) meta.push(`${env.readingCount} 字`);
  if (meta.length && !(qr.active && qr.caption)) {
    ctx.textAlign = 'right';
    ctx.fillStyle = pal.muted;
    ctx.font = fontString(500, qr.active ? 15 : 17, env.sansStack);
    drawn.text(ctx, 'author meta', meta.join(' · '), end, y);
  }
  ctx.restore();
}

/** The QR tile: an uploaded image cropped square, or the matrix with rounded finders and modules. */
export function drawQrBlock(ctx: CanvasRenderingContext2D, qr: QrState, x: number, y: number, size: number, pal: Palette): void {
  const dark = !!pal.dark;
  ctx.save();
  ctx.save();
  roundRect(ctx, x, y, size, size, 10);
  setShadow(ctx, dark ? 'rgba(0,0,0,0.28)' : 'rgba(24,20,16,0.08)', dark ? 12 : 8, dark ? 4 : 2);
  ctx.fillStyle = dark ? '#FAF8F3' : 'rgba(255,255,255,0.94)';
  ctx.fill();
  ctx.restore();
  ctx.strokeStyle = dark ? 'rgba(255,255,255,0.24)' : pal.rule;
  ctx.lineWidth = 1;
  roundRect(ctx, x, y, size, size, 10);
  ctx.stroke();
  if (qr.image) {
    ctx.save();
    roundRect(ctx, x + 6, y + 6, size - 12, size - 12, 5);
    ctx.clip();
    drawCover(ctx, qr.image, x + 6, y + 6, size - 12, size - 12);
    ctx.restore();
  } else if (qr.matrix) {
    const m = qr.matrix;
    const cell = (size - 16) / m.size;
    const ox = x + 8;
    const oy = y + 8;
    const ink = dark ? '#18181B' : pal.ink;
    const inFinder = (r: number, c: number) =>
      (r < 7 && c < 7) || (r < 7 && c >= m.size - 7) || (r >= m.size - 7 && c < 7);
    ctx.fillStyle = ink;
    ctx.beginPath();
    for (let r = 0; r < m.size; r++) {
      for (let c = 0; c < m.size; c++) {
        if (!m.dark(r, c) || inFinder(r, c)) continue;
        addRoundRect(ctx, ox + c * cell - 0.075, oy + r * cell - 0.075, cell + 0.15, cell + 0.15, Math.max(0.6, 0.28 * cell));
      }
    }
    ctx.fill();
    for (const [r, c] of [[0, 0], [0, m.size - 7], [m.size - 7, 0]]) {
      const fx = ox + c * cell;
      const fy = oy + r * cell;
      ctx.fillStyle = ink;
      roundRect(ctx, fx, fy, 7 * cell, 7 * cell, 1.65 * cell);
      ctx.fill();
      ctx.fillStyle = dark ? '#FAF8F3' : '#FFFFFF';
      roundRect(ctx, fx + cell, fy + cell, 5 * cell, 5 * cell, 1.05 * cell);
      ctx.fill();
      ctx.fillStyle = ink;
      roundRect(ctx, fx + 2 * cell, fy + 2 * cell, 3 * cell, 3 * cell, 0.68 * cell);
      ctx.fill();
    }
  }
  ctx.restore();
}
