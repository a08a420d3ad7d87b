import type { StageBox } from '../stage/types';
import type { DrawnBox, DrawnKind } from './types';

/** Collects the boxes a card draws, in logical card units. */
export class DrawnList {
  readonly boxes: DrawnBox[] = [];

  add(kind: DrawnKind, role: string, x: number, y: number, w: number, h: number, about: Pick<DrawnBox, 'text' | 'block'> = {}): void {
    this.boxes.push({ kind, role, x, y, w, h, ...about });
  }

  /** The card's outline and the stage's ornaments. */
  stage(box: StageBox, W: number, H: number): void {
    const c = box.cardRect ?? { x: 0, y: 0, w: W, h: H };
    this.add('card', 'card', c.x, c.y, c.w, c.h);
    for (const m of box.marks ?? []) this.add('ornament', m.role, m.x, m.y, m.w, m.h);
  }

  /** Draws `text` with the context's current font, alignment and baseline and records its ink box. */
  text(ctx: CanvasRenderingContext2D, role: string, text: string, x: number, y: number): void {
    ctx.fillText(text, x, y);
    this.add('text', role, ...inkBox(ctx, text, x, y), { text });
  }
}

/** The ink box of `text` drawn at (x, y) with the context's current settings. */
export function inkBox(ctx: CanvasRenderingContext2D, text: string, x: number, y: number): [number, number, number, number] {
  const m = ctx.measureText(text);
  const left = x - m.actualBoundingBoxLeft;
  const top = y - m.actualBoundingBoxAscent;
  return [left, top, m.actualBoundingBoxLeft + m.actualBoundingBoxRight, m.actualBoundingBoxAscent + m.actualBoundingBoxDescent];
}
