// One frame painter per layout. Each draws its stage ornaments and card and reports
// the content box (before margin presets and photos).
import type { Palette } from '../colour';
import { MONO_STACK, SANS_STACK } from '../fonts/catalog';
import type { CardElevation } from '../prefs';
import {
  cardRadiusFor, paintCornerBrackets, paintCrosshairs, paintGlassBorder, paintPaperStack, paintTopGlow,
  shadowFill, traceRounded, type Rect,
} from './effects';
import { paintSeal, sealSize } from './ornaments';
import { paintDotGrid } from './patterns';
import { fillWithShadow, roundedShape, type ShadowShape } from './shadow';
import type { Ctx, QuoteStyle, StageBox, StageMark, StageOptions, StageRect } from './types';
import {
  dot, fillRoundRect, line, monthName, pick, round, roundRectPath, stageDate, strokeRect, two,
  weekdayName, withAlpha,
} from './util';

export interface LayoutEnv {
  ctx: Ctx;
  W: number;
  H: number;
  wide: boolean;
  palette: Palette;
  /** Theme marks: decorMarkStyle `theme` with marks shown. */
  marks: boolean;
  darkGround: boolean;
  hasBackground: boolean;
  options: StageOptions;
  /** Ornaments drawn so far, for the box. */
  drawn: StageMark[];
}

type LayoutPainter = (env: LayoutEnv) => StageBox;

interface BoxPlan {
  left: number;
  top: number;
  bottom: number;
  right?: number;
  centred?: boolean;
  quote: QuoteStyle;
  kickerY: number;
  footer: number;
  card?: StageRect;
}

/** Records an ornament's box. */
function mark(env: LayoutEnv, role: string, x: number, y: number, w: number, h: number): void {
  env.drawn.push({ role, x, y, w, h });
}

/** Records the four sides of a stroked frame. */
function frameMarks(env: LayoutEnv, role: string, x: number, y: number, w: number, h: number): void {
  const t = 2;
  mark(env, role, x - t / 2, y - t / 2, w + t, t);
  mark(env, role, x - t / 2, y + h - t / 2, w + t, t);
  mark(env, role, x - t / 2, y - t / 2, t, h + t);
  mark(env, role, x + w - t / 2, y - t / 2, t, h + t);
}

/** Space kept between an ornament and a kicker that follows it on its line. */
const KICKER_GAP = 6;

/**
 * Where a left-aligned kicker on the baseline kickerY starts: past every ornament on its
 * line in the left half, or undefined when none is there.
 */
function kickerStart(marks: readonly StageMark[], kickerY: number, left: number, W: number): number | undefined {
  let start: number | undefined;
  for (const m of marks) {
    if (m.y > kickerY + 8 || m.y + m.h < kickerY - 24 || m.x > W / 2 || m.w > W / 2) continue;
    start = Math.max(start ?? left, m.x + m.w + KICKER_GAP);
  }
  return start;
}

function box(env: LayoutEnv, plan: BoxPlan): StageBox {
  const right = plan.right ?? env.W - plan.left;
  const result: StageBox = {
    left: plan.left,
    right,
    top: plan.top,
    bottom: plan.bottom,
    width: right - plan.left,
    defaultCenter: plan.centred ?? false,
    quoteStyle: env.marks ? plan.quote : 'none',
    kickerY: plan.kickerY,
    footerRuleYOffset: plan.footer,
    marks: env.drawn,
  };
  if (plan.card) result.cardRect = plan.card;
  const kickerLeft = kickerStart(env.drawn, plan.kickerY, plan.left, env.W);
  if (kickerLeft !== undefined) result.kickerLeft = kickerLeft;
  return result;
}

/** A card outline other than the rounded rectangle. */
interface CardOutline {
  trace: (ctx: Ctx, card: StageRect) => void;
  /** At least the distances from the edges within which the outline bends (see ShadowShape). */
  straight: (card: StageRect) => Pick<ShadowShape, 'straightX' | 'straightY'>;
}

interface CardStyle {
  stack?: boolean;
  shadowDark?: boolean;
  elevation?: CardElevation;
  surface?: string;
  radius?: number;
  outline?: CardOutline;
}

/** Draws the card sheet (paper stack, shadow, surface) and answers its rectangle. */
function drawCard(env: LayoutEnv, layout: string, rect: Rect, d: number, fallback: string, style: CardStyle = {}): StageRect {
  const card: StageRect = { ...rect, radius: style.radius ?? cardRadiusFor(layout, d, env.options.cardRadius) };
  const dark = style.shadowDark ?? env.darkGround;
  if (style.stack ?? env.options.paperStack) paintPaperStack(env.ctx, card, dark);
  const shape = style.outline ? { rect: card, trace: style.outline.trace, ...style.outline.straight(card) } : roundedShape(card, traceRounded);
  const colour = style.surface ?? env.palette.surface ?? fallback;
  shadowFill(env.ctx, shape, colour, dark, style.elevation ?? env.options.cardElevation);
  return card;
}

function outline(env: LayoutEnv, card: StageRect, colour: string, width: number): void {
  const { ctx } = env;
  ctx.save();
  ctx.beginPath();
  traceRounded(ctx, card);
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
  ctx.restore();
}

function clipped(env: LayoutEnv, card: StageRect, paint: () => void): void {
  env.ctx.save();
  env.ctx.beginPath();
  traceRounded(env.ctx, card);
  env.ctx.clip();
  paint();
  env.ctx.restore();
}

function text(
  ctx: Ctx, value: string, x: number, y: number, font: string, colour: string,
  align: CanvasTextAlign = 'left', baseline: CanvasTextBaseline = 'alphabetic',
): void {
  ctx.save();
  ctx.font = font;
  ctx.fillStyle = colour;
  ctx.textAlign = align;
  ctx.textBaseline = baseline;
  ctx.fillText(value, x, y);
  ctx.restore();
}

/** Draws a label of the stage and records its box; `size` is the font's pixel size. */
function label(
  env: LayoutEnv, role: string, value: string, x: number, y: number, size: number, font: string, colour: string,
  align: CanvasTextAlign = 'left', baseline: CanvasTextBaseline = 'alphabetic',
): void {
  text(env.ctx, value, x, y, font, colour, align, baseline);
  env.ctx.save();
  env.ctx.font = font;
  const w = env.ctx.measureText(value).width;
  env.ctx.restore();
  const x0 = align === 'right' || align === 'end' ? x - w : align === 'center' ? x - w / 2 : x;
  const y0 = baseline === 'top' ? y : baseline === 'middle' ? y - size / 2 : y - 0.8 * size;
  mark(env, role, x0, y0, w, size);
}

const inset = (env: LayoutEnv, m: number): Rect => ({ x: m, y: m, w: env.W - 2 * m, h: env.H - 2 * m });

/** Bars of the given widths from x, separated by 4 and 6 alternately. */
function barcode(ctx: Ctx, x: number, y: number, h: number, widths: number[], colour: string, alpha: number): void {
  ctx.save();
  ctx.globalAlpha = alpha;
  ctx.fillStyle = colour;
  let at = x;
  widths.forEach((w, i) => {
    ctx.fillRect(at, y, w, h);
    at += w + (i % 2 === 0 ? 4 : 6);
  });
  ctx.restore();
}

const gallery: LayoutPainter = (env) => {
  const { H, wide, palette } = env;
  const m = pick(wide, 46, 56);
  const card = drawCard(env, 'gallery', inset(env, m), 18, '#FFFFFF');
  const border = env.hasBackground ? `rgba(255,255,255,${env.darkGround ? 0.22 : 0.75})` : palette.rule;
  outline(env, card, border, 1.5);
  return box(env, {
    left: m + pick(wide, 96, 82), top: m + pick(wide, 72, 96), bottom: H - m - pick(wide, 68, 88),
    quote: 'serif', kickerY: m + 56, footer: 30, card,
  });
};

const swiss: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 56, 68);
  paintCrosshairs(ctx, inset(env, m), palette.muted, 10);
  line(ctx, m + 24, m + 56, W - m - 24, m + 56, palette.rule, 1.5);
  line(ctx, m + 24, H - m - 56, W - m - 24, H - m - 56, palette.rule, 1.5);
  mark(env, 'rule', m + 24, m + 55, W - 2 * m - 48, 2);
  mark(env, 'rule', m + 24, H - m - 57, W - 2 * m - 48, 2);
  if (env.marks) {
    ctx.fillStyle = palette.accent;
    ctx.fillRect(m + 24, m + 28, 34, 8);
    mark(env, 'bar', m + 24, m + 28, 34, 8);
  }
  return box(env, {
    left: m + pick(wide, 64, 44), top: m + 88, bottom: H - m - 84, quote: 'bar', kickerY: m + 42, footer: 26,
  });
};

const obsidian: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  if (palette.dark) paintTopGlow(ctx, W, H, 'rgba(226,168,86,0.065)');
  const m = pick(wide, 54, 68);
  strokeRect(ctx, m, m, W - 2 * m, H - 2 * m, palette.rule, 1);
  frameMarks(env, 'frame', m, m, W - 2 * m, H - 2 * m);
  return box(env, {
    left: pick(wide, 132, 112), top: pick(wide, 102, 132), bottom: H - pick(wide, 96, 120),
    quote: 'bar', kickerY: m + 48, footer: 28,
  });
};

const monolith: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const side = pick(wide, 120, 96);
  if (env.marks) {
    ctx.fillStyle = palette.accent;
    ctx.fillRect(side, pick(wide, 68, 92), 56, 8);
    mark(env, 'bar', side, pick(wide, 68, 92), 56, 8);
  }
  return box(env, {
    left: side, top: pick(wide, 116, 148), bottom: H - pick(wide, 88, 110),
    quote: 'none', kickerY: pick(wide, 82, 106), footer: 28,
  });
};

const bookpage: LayoutPainter = (env) => {
  const { ctx, W, H, wide } = env;
  const spine = Math.min(84, 0.08 * W);
  const g = ctx.createLinearGradient(0, 0, spine, 0);
  g.addColorStop(0, 'rgba(60,48,34,0.12)');
  g.addColorStop(0.32, 'rgba(60,48,34,0.04)');
  g.addColorStop(1, 'rgba(60,48,34,0)');
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, spine, H);
  return box(env, {
    left: pick(wide, 136, 116), top: pick(wide, 96, 126), bottom: H - pick(wide, 86, 108),
    quote: 'serif', kickerY: pick(wide, 74, 96), footer: 28,
  });
};

function washiFrame(env: LayoutEnv, vertical: boolean): StageBox {
  const { ctx, W, H, wide, palette } = env;
  if (palette.dark) paintTopGlow(ctx, W, H, 'rgba(226,184,107,0.055)');
  else {
    const wash = (x: number, y: number, r: number, stops: Array<[number, string]>) => {
      const g = ctx.createRadialGradient(x, y, 8, x, y, r);
      for (const [at, c] of stops) g.addColorStop(at, c);
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, W, H);
    };
    wash(0.94 * W, 0.06 * H, 0.56 * W, [[0, 'rgba(40,37,32,0.07)'], [0.5, 'rgba(40,37,32,0.022)'], [1, 'rgba(40,37,32,0)']]);
    wash(0.04 * W, 0.95 * H, 0.46 * W, [[0, 'rgba(40,37,32,0.055)'], [1, 'rgba(40,37,32,0)']]);
  }
  const m = pick(wide, 44, 52);
  strokeRect(ctx, m, m, W - 2 * m, H - 2 * m, palette.rule, 1.5);
  strokeRect(ctx, m + 8, m + 8, W - 2 * m - 16, H - 2 * m - 16, palette.rule, 1.5);
  frameMarks(env, 'frame', m + 8, m + 8, W - 2 * m - 16, H - 2 * m - 16);
  if (!vertical && env.marks) {
    const seal = sealSize(env.options.sealText ?? '', 34);
    paintSeal(ctx, W - m - 22 - seal, H - m - 22 - seal, seal, palette.accent, env.options.sealText ?? '', env.options.sealStyle, env.options.fontStack);
    mark(env, 'seal', W - m - 22 - seal, H - m - 22 - seal, seal, seal);
  }
  return box(env, {
    left: m + pick(wide, 84, 68), top: m + pick(wide, 64, 84), bottom: H - m - pick(wide, 64, 84),
    quote: vertical ? 'none' : 'serif', kickerY: m + 46, footer: 28,
  });
}

const letterpress: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 48, 60);
  strokeRect(ctx, m + 1, m + 1, W - 2 * m, H - 2 * m, `rgba(255,255,255,${palette.dark ? 0.14 : 0.55})`, 2);
  strokeRect(ctx, m, m, W - 2 * m, H - 2 * m, palette.rule, 1.5);
  frameMarks(env, 'frame', m, m, W - 2 * m, H - 2 * m);
  return box(env, {
    left: m + pick(wide, 80, 62), top: m + pick(wide, 64, 84), bottom: H - m - pick(wide, 64, 84),
    quote: 'serif', kickerY: m + 48, footer: 28,
  });
};

const notebook: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  paintDotGrid(ctx, W, H, palette.dark ? 'rgba(255,255,255,0.14)' : 'rgba(47,93,138,0.14)', 30);
  const side = pick(wide, 128, 108);
  line(ctx, side - 30, 0, side - 30, H, palette.dark ? 'rgba(248,113,113,0.30)' : 'rgba(209,91,86,0.25)', 1.5);
  mark(env, 'margin rule', side - 31, 0, 2, H);
  return box(env, {
    left: side, top: pick(wide, 88, 114), bottom: H - pick(wide, 80, 102), quote: 'bar', kickerY: pick(wide, 68, 88), footer: 28,
  });
};

const broadsheet: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 54, 68);
  ctx.fillStyle = palette.ink;
  ctx.fillRect(m, m, W - 2 * m, 4);
  ctx.fillRect(m, m + 9, W - 2 * m, 1.5);
  ctx.fillRect(m, H - m - 10, W - 2 * m, 1.5);
  ctx.fillRect(m, H - m - 4, W - 2 * m, 4);
  mark(env, 'rule', m, m, W - 2 * m, 11);
  mark(env, 'rule', m, H - m - 10, W - 2 * m, 10);
  return box(env, {
    left: m + pick(wide, 60, 32), top: m + pick(wide, 64, 84), bottom: H - m - pick(wide, 60, 78),
    quote: 'serif', kickerY: m + 42, footer: 24,
  });
};

const aurora: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const m = pick(wide, 46, 54);
  const card = drawCard(env, 'aurora', inset(env, m), 30, '#FFFFFF');
  paintGlassBorder(ctx, card, !!palette.dark);
  const side = m + pick(wide, 88, 68);
  if (env.marks) {
    const colours = palette.dark
      ? ['rgba(255,255,255,0.28)', 'rgba(255,255,255,0.18)', 'rgba(255,255,255,0.12)']
      : ['#FCA5A5', '#FCD34D', '#86EFAC'];
    colours.forEach((c, k) => dot(ctx, side + 19 * k, m + 46, 5.2, c));
    mark(env, 'window dots', side - 5.2, m + 46 - 5.2, 38 + 10.4, 10.4);
  }
  return box(env, {
    left: side, top: m + pick(wide, 86, 106), bottom: H - m - pick(wide, 62, 76), quote: 'bar', kickerY: m + 52, footer: 26, card,
  });
};

const sunsetSilk: LayoutPainter = (env) =>
  box(env, {
    left: pick(env.wide, 132, 104), top: pick(env.wide, 96, 124), bottom: env.H - pick(env.wide, 84, 106),
    quote: 'serif', kickerY: pick(env.wide, 70, 92), footer: 28,
  });

const appleNote: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const m = pick(wide, 44, 52);
  const card = drawCard(env, 'apple-note', inset(env, m), 26, '#FFFFFF');
  clipped(env, card, () => {
    const r = Math.min(6, card.radius);
    ctx.beginPath();
    ctx.moveTo(card.x, card.y + 12);
    ctx.lineTo(card.x, card.y + r);
    ctx.arcTo(card.x, card.y, card.x + r, card.y, r);
    ctx.arcTo(card.x + card.w, card.y, card.x + card.w, card.y + r, r);
    ctx.lineTo(card.x + card.w, card.y + 12);
    ctx.closePath();
    ctx.fillStyle = palette.accent;
    ctx.fill();
  });
  mark(env, 'band', card.x, card.y, card.w, 12);
  return box(env, {
    left: m + pick(wide, 84, 66), top: m + pick(wide, 72, 92), bottom: H - m - pick(wide, 60, 76), quote: 'bar', kickerY: m + 54, footer: 26, card,
  });
};

const polaroid: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 44, 54);
  const band = pick(wide, 124, 168);
  const card = drawCard(env, 'polaroid', inset(env, m), 10, '#FFFFFF', { surface: '#FFFFFF' });
  const picture = { x: m + 32, y: m + 32, w: W - 2 * (m + 32), h: H - m - band - (m + 32) };
  ctx.fillStyle = '#FAF8F4';
  ctx.fillRect(picture.x, picture.y, picture.w, picture.h);
  strokeRect(ctx, picture.x, picture.y, picture.w, picture.h, palette.rule, 1);
  frameMarks(env, 'frame', picture.x, picture.y, picture.w, picture.h);
  return box(env, {
    // the footer stays inside the picture, clear of its edge
    left: m + 32 + pick(wide, 74, 58), top: m + 32 + pick(wide, 54, 74), bottom: H - m - band - 12,
    quote: 'serif', kickerY: m + 74, footer: 22, card,
  });
};

function kleinFrame(env: LayoutEnv, vermilion: boolean): StageBox {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 48, 58);
  strokeRect(ctx, m, m, W - 2 * m, H - 2 * m, palette.rule, 1.5);
  frameMarks(env, 'frame', m, m, W - 2 * m, H - 2 * m);
  if (vermilion) paintCornerBrackets(ctx, inset(env, m), palette.accent, 24, 3);
  return box(env, {
    left: m + pick(wide, 80, 62), top: m + pick(wide, 68, 88), bottom: H - m - pick(wide, 64, 84),
    centred: vermilion, quote: vermilion ? 'serif' : 'bar', kickerY: m + 46, footer: 26,
  });
}

const cinema: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  if (palette.dark) paintTopGlow(ctx, W, H, 'rgba(229,169,59,0.05)');
  const bar = pick(wide, 44, 62);
  ctx.fillStyle = '#070708';
  ctx.fillRect(0, 0, W, bar);
  ctx.fillRect(0, H - bar, W, bar);
  mark(env, 'letterbox', 0, 0, W, bar);
  mark(env, 'letterbox', 0, H - bar, W, bar);
  return box(env, {
    left: pick(wide, 140, 108), top: bar + pick(wide, 54, 78), bottom: H - bar - pick(wide, 54, 74),
    centred: true, quote: 'dot', kickerY: bar + 44, footer: 26,
  });
};

const calendar: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 46, 56);
  const card = drawCard(env, 'calendar', inset(env, m), 18, '#FDFBF7');
  outline(env, card, palette.rule, 1.5);
  const g = m + pick(wide, 84, 74);
  const b = m + pick(wide, 36, 48);
  const date = stageDate(env.options.customDate);
  const day = pick(wide, 64, 76);
  label(env, 'date', two(date.day), g, b, day, `bold ${day}px Georgia, "Times New Roman", serif`, palette.accent, 'left', 'top');
  label(env, 'date', [date.year, monthName(date), weekdayName(date)].join(' · '), W - g, b + 12, 18, `600 18px ${SANS_STACK}`,
    palette.muted, 'right', 'top');
  const rule = b + pick(wide, 76, 92);
  line(ctx, g, rule, W - g, rule, palette.rule, 1.5);
  mark(env, 'rule', g, rule - 1, W - 2 * g, 2);
  return box(env, {
    left: g, top: rule + pick(wide, 44, 52), bottom: H - m - pick(wide, 56, 74),
    quote: 'bar', kickerY: rule + pick(wide, 34, 40), footer: 26, card,
  });
};

const ticket: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 46, 56);
  const tearUp = pick(wide, 96, 122);
  const tear = H - m - tearUp;
  const notch = 18;
  const traceTicket = (c: Ctx, r: StageRect) => {
    const { x, y, w, h } = r;
    const tearY = y + h - tearUp;
    const rad = Math.max(0, Math.min(r.radius, w / 2, (tearY - notch - y) / 2, (y + h - tearY - notch) / 2));
    c.moveTo(x + rad, y);
    c.arcTo(x + w, y, x + w, tearY - notch, rad);
    c.lineTo(x + w, tearY - notch);
    c.arc(x + w, tearY, notch, -Math.PI / 2, Math.PI / 2, true);
    c.arcTo(x + w, y + h, x, y + h, rad);
    c.arcTo(x, y + h, x, tearY + notch, rad);
    c.lineTo(x, tearY + notch);
    c.arc(x, tearY, notch, Math.PI / 2, -Math.PI / 2, true);
    c.arcTo(x, y, x + w, y, rad);
    c.closePath();
  };
  const card = drawCard(env, 'ticket', inset(env, m), 18, '#FBF8F1', {
    outline: {
      trace: traceTicket,
      // corners are clamped to half the straight run above the tear
      straight: (r) => ({ straightX: [Math.max(r.radius, notch), Math.max(r.radius, notch)], straightY: [2 * r.radius, tearUp + notch] }),
    },
  });
  ctx.save();
  ctx.beginPath();
  traceTicket(ctx, card);
  ctx.strokeStyle = palette.rule;
  ctx.lineWidth = 1.5;
  ctx.stroke();
  ctx.setLineDash([7, 7]);
  line(ctx, card.x + 30, tear, card.x + card.w - 30, tear, palette.rule, 1.5);
  ctx.restore();
  mark(env, 'tear', card.x + 30, tear - 1, card.w - 60, 2);
  const v = m + pick(wide, 82, 70);
  if (env.marks) {
    const top = tear + pick(wide, 28, 38);
    const height = pick(wide, 30, 38);
    barcode(ctx, v, top, height, [3, 1.5, 5, 2, 4, 1.5, 2, 6, 1.5, 3, 2, 5, 1.5, 4, 2], palette.muted, 0.55);
    mark(env, 'barcode', v, top, 110, height);
    label(env, 'stub', 'ADMIT ONE · NO. 01', W - v, top + 0.68 * height, 16, '600 16px "Courier New", Courier, monospace', palette.accent, 'right');
  }
  return box(env, {
    left: v, top: m + pick(wide, 64, 84), bottom: tear - 26, quote: 'serif', kickerY: m + 48, footer: 24, card,
  });
};

const placard: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const m = pick(wide, 48, 58);
  const card = drawCard(env, 'placard', inset(env, m), 6, '#FFFFFF');
  strokeRect(ctx, card.x + 26, card.y + 26, card.w - 52, card.h - 52, palette.rule, 1);
  frameMarks(env, 'frame', card.x + 26, card.y + 26, card.w - 52, card.h - 52);
  const h = m + 26 + pick(wide, 70, 54);
  if (env.marks) {
    ctx.fillStyle = palette.accent;
    ctx.fillRect(h, m + 52, 22, 6);
    mark(env, 'bar', h, m + 52, 22, 6);
  }
  return box(env, {
    left: h, top: m + 26 + pick(wide, 62, 78), bottom: H - m - 26 - pick(wide, 54, 68), quote: 'none', kickerY: m + 62, footer: 24, card,
  });
};

const vinyl: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const m = pick(wide, 48, 58);
  const rect = inset(env, m);
  const R = round(0.24 * Math.min(rect.w, rect.h));
  const cx = m + rect.w - round(0.65 * R);
  const cy = m + round(0.72 * R);
  const disc: ShadowShape = {
    rect: { x: cx - R, y: cy - R, w: 2 * R, h: 2 * R, radius: R },
    trace: (c, r) => c.arc(r.x + r.radius, r.y + r.radius, r.radius, 0, Math.PI * 2),
    straightX: null,
    straightY: null,
  };
  fillWithShadow(ctx, disc, '#0B0B0D', { colour: 'rgba(0,0,0,0.45)', blur: 24, offsetY: 0 });
  ctx.save();
  ctx.strokeStyle = 'rgba(255,255,255,0.1)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let r = 0.44 * R; r < 0.94 * R; r += 8) {
    ctx.moveTo(cx + r, cy);
    ctx.arc(cx, cy, r, 0, Math.PI * 2);
  }
  ctx.stroke();
  // a black disc on a near-black stage shows by its lit rim and the sheen across its grooves
  const sheen = ctx.createLinearGradient(cx - R, cy - R, cx + R, cy + R);
  sheen.addColorStop(0, 'rgba(255,255,255,0.16)');
  sheen.addColorStop(0.45, 'rgba(255,255,255,0)');
  sheen.addColorStop(0.6, 'rgba(255,255,255,0.1)');
  sheen.addColorStop(1, 'rgba(255,255,255,0)');
  ctx.fillStyle = sheen;
  ctx.beginPath();
  ctx.arc(cx, cy, R, 0, Math.PI * 2);
  ctx.fill();
  ctx.strokeStyle = 'rgba(255,255,255,0.42)';
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.arc(cx, cy, R - 1, 0, Math.PI * 2);
  ctx.stroke();
  ctx.restore();
  dot(ctx, cx, cy, 0.28 * R, palette.accent);
  dot(ctx, cx, cy, 5, '#0B0B0D');
  const card = drawCard(env, 'vinyl', rect, 18, '#1C1B20');
  outline(env, card, palette.rule, 1.5);
  const side = m + pick(wide, 88, 74);
  if (env.marks) {
    dot(ctx, side + 6, m + 52, 4, palette.accent);
    mark(env, 'dot', side + 2, m + 48, 8, 8);
    // the label keeps a wider gap before a kicker than a bar does
    label(env, 'label', 'SIDE A · 33⅓ RPM', side + 22, m + 58, 16, `600 16px ${SANS_STACK}`, palette.muted);
    const last = env.drawn[env.drawn.length - 1];
    last.w += 10;
  }
  return box(env, {
    left: side, top: m + pick(wide, 86, 108), bottom: H - m - pick(wide, 60, 78), quote: 'dot', kickerY: m + 58, footer: 26, card,
  });
};

const chat: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 48, 56);
  const cardBottom = H - m - 26;
  const traceBubble = (c: Ctx, r: StageRect) => {
    const bottom = r.y + r.h;
    roundRectPath(c, r.x, r.y, r.w, r.h, r.radius);
    // Clockwise like the bubble: under the non-zero rule an opposite turn would cut
    // the overlap out of the fill and let the shadow show through at the join.
    c.moveTo(r.x + 52, bottom - 2);
    c.lineTo(r.x + 86, bottom - 2);
    c.lineTo(r.x + 38, bottom + 26);
    c.closePath();
  };
  const card = drawCard(env, 'chat', { x: m, y: m, w: W - 2 * m, h: cardBottom - m }, 30, '#FFFFFF', {
    outline: {
      trace: traceBubble,
      straight: (r) => ({ straightX: [Math.max(r.radius, 88), r.radius], straightY: [r.radius, Math.max(r.radius, 4)] }),
    },
  });
  const side = m + pick(wide, 86, 70);
  if (env.marks) {
    dot(ctx, side + 10, m + 48, 8, withAlpha(palette.accent, 0.2));
    dot(ctx, side + 10, m + 48, 3.5, palette.accent);
    mark(env, 'dot', side + 2, m + 40, 16, 16);
  }
  return box(env, {
    left: side, top: m + pick(wide, 72, 94), bottom: cardBottom - pick(wide, 56, 72), quote: 'none', kickerY: m + 52, footer: 24, card,
  });
};

const terminal: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const m = pick(wide, 46, 54);
  const card = drawCard(env, 'terminal', inset(env, m), 18, '#131722');
  outline(env, card, palette.rule, 1.5);
  const t = pick(wide, 48, 56);
  line(ctx, card.x, m + t, card.x + card.w, m + t, palette.rule, 1);
  mark(env, 'rule', card.x, m + t - 1, card.w, 2);
  if (env.marks) {
    ['#EF4444', '#F59E0B', '#10B981'].forEach((c, k) => dot(ctx, m + 32 + 20 * k, m + t / 2, 5.5, c));
    mark(env, 'window dots', m + 26.5, m + t / 2 - 5.5, 51, 11);
  }
  return box(env, {
    left: m + pick(wide, 82, 64), top: m + t + pick(wide, 44, 58), bottom: H - m - pick(wide, 54, 72),
    quote: 'bar', kickerY: m + t / 2 + 6, footer: 26, card,
  });
};

const magazineCover: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 44, 52);
  const card = drawCard(env, 'magazine-cover', inset(env, m), 12, '#FFFFFF');
  clipped(env, card, () => {
    ctx.fillStyle = palette.accent;
    ctx.fillRect(card.x, card.y, card.w, pick(wide, 10, 12));
  });
  outline(env, card, palette.rule, 1.25);
  const s = m + pick(wide, 76, 64);
  const b = m + pick(wide, 34, 42);
  const date = stageDate(env.options.customDate);
  mark(env, 'band', card.x, card.y, card.w, pick(wide, 10, 12));
  label(env, 'masthead', 'PAVU JOURNAL', s, b, 17, `700 17px ${SANS_STACK}`, palette.accent, 'left', 'top');
  label(env, 'masthead', `EDITION · ${date.year}.${two(date.month)}`, W - s, b + 2, 15, `600 15px ${MONO_STACK}`, palette.muted, 'right', 'top');
  const rule = b + pick(wide, 36, 42);
  ctx.fillStyle = palette.ink;
  ctx.fillRect(s, rule, W - 2 * s, 2);
  ctx.fillRect(s, rule + 6, W - 2 * s, 1);
  mark(env, 'rule', s, rule, W - 2 * s, 7);
  return box(env, {
    left: s, top: rule + pick(wide, 42, 52), bottom: H - m - pick(wide, 54, 68), quote: 'bar', kickerY: rule + 34, footer: 24, card,
  });
};

const swissPoster: LayoutPainter = (env) => {
  const { ctx, H, wide, palette } = env;
  const m = pick(wide, 42, 50);
  const card = drawCard(env, 'swiss-poster', inset(env, m), 4, '#F8F7F3');
  const t = pick(wide, 52, 66);
  const block = round(0.24 * card.w);
  clipped(env, card, () => {
    ctx.fillStyle = palette.accent;
    ctx.fillRect(card.x, card.y, block, t);
    // the grid's column rule closes the accent block's cell and stops above the text
    line(ctx, card.x + block, card.y, card.x + block, card.y + t, palette.rule, 1.5);
    line(ctx, card.x, card.y + t, card.x + card.w, card.y + t, palette.rule, 1.5);
    label(env, 'masthead', 'BAUHAUS / 01', m + 22, card.y + t / 2, 14, `700 14px ${MONO_STACK}`, '#FFFFFF', 'left', 'middle');
    label(env, 'masthead', 'FORM FOLLOWS THOUGHT', card.x + card.w - 28, card.y + t / 2, 14, `700 14px ${MONO_STACK}`, palette.muted, 'right', 'middle');
  });
  mark(env, 'block', card.x, card.y, block, t);
  mark(env, 'rule', card.x, card.y + t - 1, card.w, 2);
  outline(env, card, palette.ink, 1.5);
  return box(env, {
    left: m + pick(wide, 76, 64), top: m + t + pick(wide, 48, 62), bottom: H - m - pick(wide, 56, 70),
    quote: 'dot', kickerY: m + t + 36, footer: 26, card,
  });
};

const acidZine: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const m = pick(wide, 48, 56);
  const rect = { x: m, y: m, w: W - 2 * m - 12, h: H - 2 * m - 12 };
  const radius = cardRadiusFor('acid-zine', 4, env.options.cardRadius);
  if (env.options.paperStack) fillRoundRect(ctx, rect.x + 20, rect.y + 20, rect.w, rect.h, radius, palette.accent);
  fillRoundRect(ctx, rect.x + 12, rect.y + 12, rect.w, rect.h, radius, '#0E0E11');
  // a see-through surface shows the stage behind it, not the hard shadow sheet
  fillRoundRect(ctx, rect.x, rect.y, rect.w, rect.h, radius, palette.bg);
  const card = drawCard(env, 'acid-zine', rect, 4, '#141519', { stack: false, elevation: 'flat', radius });
  const header = pick(wide, 44, 52);
  clipped(env, card, () => {
    ctx.fillStyle = palette.accent;
    ctx.fillRect(card.x, card.y, card.w, header);
    line(ctx, card.x, card.y + header, card.x + card.w, card.y + header, '#0E0E11', 2.5);
    const font = `700 15px ${MONO_STACK}`;
    label(env, 'masthead', 'ARCHIVE // ZINE.04', m + 28, card.y + header / 2, 15, font, '#0E0E11', 'left', 'middle');
    label(env, 'masthead', 'PRESS · VOL.26', card.x + card.w - 28, card.y + header / 2, 15, font, '#0E0E11', 'right', 'middle');
  });
  mark(env, 'header', card.x, card.y, card.w, header + 2);
  outline(env, card, '#0E0E11', 3);
  return box(env, {
    left: m + pick(wide, 74, 62), right: card.x + card.w - pick(wide, 74, 62), top: m + header + pick(wide, 46, 58),
    bottom: card.y + card.h - pick(wide, 54, 68), quote: 'bar', kickerY: m + header + 36, footer: 24, card,
  });
};

const RECEIPT_BARS = [3, 1.5, 4, 2, 1.5, 3.5, 2, 4, 1.5, 2.5, 3, 1.5, 4, 2, 3, 2, 1.5, 4, 2.5, 2];

const receiptMemo: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const side = pick(wide, 88, 74);
  const top = pick(wide, 44, 56);
  const width = W - 2 * side;
  const bottom = H - top;
  const traceReceipt = (c: Ctx, r: StageRect) => {
    const teeth = Math.max(12, round(r.w / 20));
    const step = r.w / teeth;
    const bottom = r.y + r.h;
    c.moveTo(r.x, r.y);
    for (let i = 0; i < teeth; i++) {
      c.lineTo(r.x + (i + 0.5) * step, r.y + 11);
      c.lineTo(r.x + (i + 1) * step, r.y);
    }
    c.lineTo(r.x + r.w, bottom);
    for (let i = teeth - 1; i >= 0; i--) {
      c.lineTo(r.x + (i + 0.5) * step, bottom - 11);
      c.lineTo(r.x + i * step, bottom);
    }
    c.closePath();
  };
  // the teeth never run straight across; the sides do between them
  const card = drawCard(env, 'receipt-memo', { x: side, y: top, w: width, h: bottom - top }, 2, '#FAF8F3', {
    stack: false, radius: 2, outline: { trace: traceReceipt, straight: () => ({ straightX: null, straightY: [12, 12] }) },
  });
  ctx.save();
  ctx.beginPath();
  traceReceipt(ctx, card);
  ctx.strokeStyle = palette.rule;
  ctx.lineWidth = 1.2;
  ctx.stroke();
  ctx.restore();
  const y0 = side + pick(wide, 64, 56);
  const h = top + 11 + pick(wide, 28, 34);
  const date = stageDate(env.options.customDate);
  label(env, 'masthead', 'PAVU // RECEIPT NOTE', y0, h, 16, `700 16px ${MONO_STACK}`, palette.ink, 'left', 'top');
  label(env, 'date', `${date.year}-${two(date.month)}-${two(date.day)}`, W - y0, h + 1, 15, `500 15px ${MONO_STACK}`, palette.muted, 'right', 'top');
  const dashed = h + 34;
  ctx.save();
  ctx.setLineDash([7, 6]);
  line(ctx, y0, dashed, W - y0, dashed, palette.rule, 1.5);
  ctx.restore();
  mark(env, 'rule', y0, dashed - 1, W - 2 * y0, 2);
  ctx.fillStyle = palette.ink;
  let x = W / 2 - 74;
  const barTop = bottom - 11 - 42;
  RECEIPT_BARS.forEach((w, i) => {
    if (i % 2 === 0) ctx.fillRect(x, barTop, w, 18);
    x += w + 3.6;
  });
  mark(env, 'barcode', W / 2 - 74, barTop, x - (W / 2 - 74), 18);
  return box(env, {
    left: y0, top: dashed + pick(wide, 36, 44), bottom: bottom - 11 - pick(wide, 62, 70), quote: 'rule', kickerY: dashed + 26, footer: 24, card,
  });
};

const museumGold: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  paintTopGlow(ctx, W, H, 'rgba(218,178,102,0.08)');
  const m = pick(wide, 44, 54);
  strokeRect(ctx, m, m, W - 2 * m, H - 2 * m, palette.rule, 1.5);
  strokeRect(ctx, m + 12, m + 12, W - 2 * m - 24, H - 2 * m - 24, 'rgba(218,178,102,0.16)', 1);
  frameMarks(env, 'frame', m + 12, m + 12, W - 2 * m - 24, H - 2 * m - 24);
  ctx.fillStyle = palette.accent;
  ctx.beginPath();
  for (const [x, y] of [[m, m], [W - m, m], [m, H - m], [W - m, H - m]]) {
    ctx.moveTo(x, y - 6);
    ctx.lineTo(x + 6, y);
    ctx.lineTo(x, y + 6);
    ctx.lineTo(x - 6, y);
    ctx.closePath();
  }
  ctx.fill();
  return box(env, {
    left: m + 12 + pick(wide, 76, 62), top: m + 12 + pick(wide, 62, 82), bottom: H - m - 12 - pick(wide, 60, 78),
    centred: true, quote: 'serif', kickerY: m + 54, footer: 28,
  });
};

const spotlightCard: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  const light = ctx.createRadialGradient(0.5 * W, -0.05 * H, 10, 0.5 * W, 0.18 * H, 0.72 * Math.max(W, H));
  light.addColorStop(0, 'rgba(139,92,246,0.24)');
  light.addColorStop(0.45, 'rgba(56,189,248,0.09)');
  light.addColorStop(1, 'rgba(56,189,248,0)');
  ctx.fillStyle = light;
  ctx.fillRect(0, 0, W, H);
  const m = pick(wide, 48, 56);
  const card = drawCard(env, 'spotlight-card', inset(env, m), 26, '#141720', { shadowDark: true });
  paintGlassBorder(ctx, card, true);
  fillRoundRect(ctx, W / 2 - 32, m + 26 - 2.5, 64, 5, 2.5, palette.accent);
  mark(env, 'bar', W / 2 - 32, m + 26 - 2.5, 64, 5);
  return box(env, {
    left: m + pick(wide, 82, 68), top: m + pick(wide, 74, 92), bottom: H - m - pick(wide, 60, 76),
    centred: true, quote: 'dot', kickerY: m + 54, footer: 26, card,
  });
};

const forest: LayoutPainter = (env) => {
  const { ctx, W, H, wide, palette } = env;
  if (palette.dark) paintTopGlow(ctx, W, H, 'rgba(212,180,117,0.05)');
  const m = pick(wide, 46, 56);
  strokeRect(ctx, m, m, W - 2 * m, H - 2 * m, palette.rule, 1.5);
  paintCornerBrackets(ctx, inset(env, m), palette.accent, 28, 3.5);
  frameMarks(env, 'frame', m, m, W - 2 * m, H - 2 * m);
  return box(env, {
    left: m + pick(wide, 82, 66), top: m + pick(wide, 66, 86), bottom: H - m - pick(wide, 64, 84),
    centred: true, quote: 'serif', kickerY: m + 46, footer: 26,
  });
};

const LAYOUTS: Readonly<Record<string, LayoutPainter>> = {
  gallery,
  swiss,
  obsidian,
  monolith,
  bookpage,
  washi: (env) => washiFrame(env, false),
  tategaki: (env) => washiFrame(env, true),
  letterpress,
  notebook,
  broadsheet,
  'aurora-dawn': aurora,
  'aurora-mist': aurora,
  'aurora-night': aurora,
  'sunset-silk': sunsetSilk,
  'apple-note': appleNote,
  polaroid,
  klein: (env) => kleinFrame(env, false),
  vermilion: (env) => kleinFrame(env, true),
  cinema,
  forest,
  calendar,
  ticket,
  placard,
  vinyl,
  chat,
  terminal,
  'magazine-cover': magazineCover,
  'swiss-poster': swissPoster,
  'acid-zine': acidZine,
  'receipt-memo': receiptMemo,
  'museum-gold': museumGold,
  'spotlight-card': spotlightCard,
};

export const LAYOUT_IDS: readonly string[] = Object.keys(LAYOUTS);

/** Paints a layout's frame; a layout without its own painter draws like `forest`. */
export function paintLayout(layout: string, env: LayoutEnv): StageBox {
  return (LAYOUTS[layout] ?? forest)(env);
}
