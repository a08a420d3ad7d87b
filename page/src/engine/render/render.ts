import type { CanvasRatio } from '../catalog/ratios';
import type { Theme } from '../catalog/themes';
import { countChars } from '../deck';
import { parseBlocks } from '../blocks';
import { fontStack, LATIN_SERIF_STACK, MONO_STACK, SANS_STACK, type FontEntry } from '../fonts';
import { type Typography } from '../prefs';
import { resolveBackground } from '../background';
import { applyTilt, paintDivider, paintSeal, paintWatermark, sealSize } from '../stage';
import type { Block, PosterInput } from '../types-text';
import { baseFontSize } from './basesize';
import { OPENING_QUOTES, round } from './chars';
import { decorationPlan } from './decor';
import { drawBlocks } from './draw-blocks';
import { DrawnList } from './drawn';
import { fitTextOn } from './fit';
import { drawFooter, qrBlockSize, qrFooterReserve } from './footer';
import { fontString, layoutBlocks, splitDropCap } from './layout';
import { drawOpeningMark, drawPageNumber, drawWindowDots } from './marks';
import { qrState } from './qr';
import { cardPalette, context2d, createCanvas, createCardCanvas, EMPTY_CARD_TEXT, lightOverlay, paintCardStage, watermarkGlyphOf, type CardSetup } from './card';
import type { BlockLayout, Measure, RenderOptions, RenderResult } from './types';
import { renderVertical } from './vertical';

/** Draws one card of the deck. Pure: touches nothing but the canvases it creates. */
export function renderCard(
  input: PosterInput,
  theme: Theme,
  font: FontEntry,
  ratio: CanvasRatio,
  typography: Typography,
  options: RenderOptions = {},
): RenderResult {
  const text = input.text.trim() || EMPTY_CARD_TEXT;
  const photo = options.photoImage ?? null;
  const cinema = !!photo && options.photoMode === 'cinema-sub' && !theme.isVertical;
  const backdrop = !!photo && options.photoMode === 'backdrop';
  const background = options.backgroundOverride !== undefined ? options.backgroundOverride : resolveBackground(typography);
  const palette = cardPalette(theme, background, typography, backdrop, cinema);
  const cardStack = fontStack(font);
  const author = options.author;
  const s: CardSetup = {
    text,
    kicker: typography.showKicker ? (input.kicker ?? '').trim() : '',
    attribution: typography.showAttribution ? (input.attribution ?? '').trim() : '',
    readingCount: countChars(text), theme, font, ratio, typography, options, palette, background,
    qr: qrState(options.qrCode, options.qrImage, options.slideMeta),
    cinema, backdrop,
    transparent: options.transparentCard ?? typography.transparentCard,
    cardStack,
    stageOptions: {
      transparentCard: options.transparentCard ?? typography.transparentCard,
      photoImage: photo,
      photoMode: options.photoMode ?? 'none',
      sealText: author?.sealText ?? '',
      sealStyle: author?.sealStyle ?? 'zhuwen',
      fontStack: cardStack,
      paperStack: typography.paperStack,
      bookmarkRibbon: typography.bookmarkRibbon,
      paperTexture: typography.paperTexture,
      cardRadius: typography.cardRadius,
      framePresentation: typography.framePresentation,
      decorMarkStyle: typography.decorMarkStyle,
      cardElevation: typography.cardElevation,
      customDate: author?.customDate,
    },
    scale: options.scale ?? (typography.exportScale || 1),
  };
  const glyph = watermarkGlyphOf(text);
  if (theme.isVertical) return renderVertical(s);
  return renderHorizontal(s, glyph);
}

/** A subtitle's size against the body's. */
const CINEMA_SUBTITLE = 0.72;

/** The smallest body size on a card 1080 units wide. */
const READABLE_BODY = 23;

function startsWithQuote(block: Block | undefined): boolean {
  if (!block || block.type === 'divider') return false;
  const text = block.runs.map((r) => r.text).join('').trimStart();
  return text !== '' && OPENING_QUOTES.has(String.fromCodePoint(text.codePointAt(0)!));
}

function renderHorizontal(s: CardSetup, glyph: string | null): RenderResult {
  const { typography: ty, palette: pal, options, ratio, qr, cinema, font } = s;
  const W = ratio.width;
  const meta = options.slideMeta;
  const isCover = !!meta?.isCover;
  const author = options.author;
  const blocks = parseBlocks(s.text, ty.panguSpacing);
  const authorBar = !!author?.enabled && (
    author.name.trim() !== '' || author.handle.trim() !== '' || author.showDate || author.showReadingMeta || !!options.avatarImage
  );
  const showPageNumber = !!meta && meta.total > 1 && ty.slideNumberStyle !== 'none';

  // layout against the box of a stage at the ratio's starting height, painted on a scratch canvas
  const scratch = context2d(createCanvas(1, 1));
  const H0 = ratio.height ?? ratio.minHeight;
  const box0 = paintCardStage(scratch, s, H0);
  // the shrink loop lays the same tokens out again at other sizes; measure each once
  const widths = new Map<string, number>();
  const measure: Measure = (text, f) => {
    const key = `${f}\u0000${text}`;
    let w = widths.get(key);
    if (w === undefined) {
      scratch.font = f;
      w = scratch.measureText(text).width;
      widths.set(key, w);
    }
    return w;
  };
  const centred = cinema || ty.align === 'center' || (ty.align === 'theme' && box0.defaultCenter);
  const dropCapAllowed = ty.dropCap && !centred && !cinema && !isCover;
  const marksShown = ty.showDecorMark;
  const firstParagraph = blocks.find((b) => b.type === 'paragraph');
  const dropCapShown = dropCapAllowed && firstParagraph?.type === 'paragraph' && splitDropCap(firstParagraph.runs) !== null;
  const plan = decorationPlan(ty.decorMarkStyle, marksShown, box0.quoteStyle, blocks[0]?.type === 'heading');
  // the initial already opens the text, and a text that starts with a quote needs no second one
  // and a quote block carries its own decoration
  if (dropCapShown || (plan.opening === 'quote' && (startsWithQuote(blocks[0]) || blocks[0]?.type === 'quote'))) {
    Object.assign(plan, { opening: null, reserve: 0 });
  }
  const topReserve = s.kicker || showPageNumber || plan.needsTopChrome ? 54 : 0;
  const hasAttr = s.attribution !== '';
  let footerReserve = hasAttr && authorBar ? 132 : hasAttr || authorBar ? 92 : 0;
  if (qr.active) footerReserve = Math.max(footerReserve, qrFooterReserve(qrBlockSize(qr), hasAttr && authorBar));
  const seal = author?.sealText?.trim() ?? '';
  const sealShown = marksShown && seal !== '' && ['bookpage', 'letterpress', 'forest'].includes(s.theme.layout);
  const themeSealSize = sealSize(seal, 34);
  const footerShown = hasAttr || authorBar || qr.active;
  // a seal on its own keeps the bottom right corner clear of text
  if (sealShown && !footerShown) footerReserve = themeSealSize + 24;
  const markReserve = plan.reserve;

  const fixed = ratio.height !== undefined;
  // below this a card seen at a feed's width no longer reads: a fuller text is cut instead
  const readable = round(READABLE_BODY * (W / 1080) * Math.min(1, ty.fontScale));
  // a subtitle is set smaller than a body so the photo keeps its frame
  let size = round(baseFontSize(s.text, ratio.id, s.theme.layout) * ty.fontScale * (cinema ? CINEMA_SUBTITLE : 1));
  if (fixed) size = Math.max(size, readable);
  const boldWeight = font.boldWeight ?? Math.max(font.weight, 700);
  const available = fixed ? box0.bottom - box0.top - topReserve - footerReserve - markReserve : null;
  const layoutAt = (n: number): BlockLayout => layoutBlocks(blocks, {
    size: n, lineHeight: ty.lineHeight, letterSpacing: ty.letterSpacing, boxWidth: box0.width,
    stacks: { card: s.cardStack, sans: SANS_STACK, latinSerif: LATIN_SERIF_STACK, mono: MONO_STACK },
    weight: font.weight, boldWeight, availableHeight: available, dropCapAllowed, isCover, measure,
    circledHighlights: ty.highlightStyle === 'circle', justify: !centred,
  });
  let layout = layoutAt(size);
  if (available !== null) {
    while ((layout.truncated || layout.height > available) && size > readable) {
      size -= 2;
      layout = layoutAt(size);
    }
  }

  const H = fixed
    ? ratio.height!
    : Math.ceil(Math.max(ratio.minHeight, ratio.minHeight - (box0.bottom - box0.top) + topReserve + markReserve + layout.height + footerReserve + 84));
  const { canvas, ctx } = createCardCanvas(s, H);
  const box = paintCardStage(ctx, s, H);
  const drawn = new DrawnList();
  drawn.stage(box, W, H);

  const tilt = ty.framePresentation === 'tilt' && pal.surface !== undefined && !s.backdrop && !cinema && !s.transparent;
  ctx.save();
  if (tilt) applyTilt(ctx, W, H);

  // light falls on the stage and the card, under the letters
  lightOverlay(ctx, s, H, (s.transparent || tilt) && box.cardRect ? box.cardRect : undefined);
  if (ty.watermarkGlyph && glyph && !cinema) {
    paintWatermark(ctx, W, H, glyph, s.cardStack, !!pal.dark || ty.cardSurface === 'obsidian');
  }
  const dots = plan.topMark === 'mac-dots' && s.theme.layout !== 'calendar' && s.theme.layout !== 'terminal';
  if (dots) {
    drawWindowDots(ctx, box.left, box.kickerY - 6, !!pal.dark);
    drawn.add('ornament', 'window dots', box.left, box.kickerY - 12, 56, 12);
  }
  // labels set against the box's right edge stop short of a ribbon hanging down to them
  const ribbon = box.marks?.find((m) => m.role === 'ribbon');
  const labelRight = ribbon && ribbon.y + ribbon.h > box.kickerY - 28 && ribbon.x < box.right + 14
    ? Math.min(box.right, ribbon.x - 14)
    : box.right;
  if (s.kicker) {
    ctx.save();
    ctx.font = fontString(500, 22, SANS_STACK);
    ctx.fillStyle = pal.muted;
    const aside = (s.theme.layout.startsWith('aurora') && ty.decorMarkStyle === 'theme' && marksShown) || dots;
    if (aside ? showPageNumber : centred) {
      ctx.textAlign = 'center';
      drawn.text(ctx, 'kicker', fitTextOn(ctx, s.kicker, box.width - 140), box.left + box.width / 2, box.kickerY);
    } else if (aside) {
      ctx.textAlign = 'right';
      drawn.text(ctx, 'kicker', fitTextOn(ctx, s.kicker, box.width - 140), labelRight, box.kickerY);
    } else {
      const x = Math.max(box.left, box.kickerLeft ?? box.left);
      drawn.text(ctx, 'kicker', fitTextOn(ctx, s.kicker, box.width - 140 - (x - box.left)), x, box.kickerY);
    }
    ctx.restore();
  }
  if (showPageNumber && meta) {
    // under a photo the number sits below it and its frame
    const photoBottom = Math.max(0, ...(box.marks ?? []).filter((m) => m.role === 'photo').map((m) => m.y + m.h));
    const y = box.photoRect ? Math.max(box.top - 6, photoBottom + 20) : box.kickerY;
    drawPageNumber(ctx, drawn, ty.slideNumberStyle, meta.index, meta.total, pal, box.photoRect ? box.right : labelRight, y, SANS_STACK);
  }

  const contentTop = box.top + topReserve;
  const contentBottom = box.bottom - footerReserve;
  const free = Math.max(0, contentBottom - contentTop);
  const needed = markReserve + layout.height;
  const va = ty.verticalAlign;
  const factor = va === 'bottom' || cinema ? 1 : va === 'top' ? 0 : 0.45;
  const start = contentTop
    + (va === 'top' && !cinema ? 8 : Math.max(0, free - needed) * factor - (va === 'bottom' && !cinema ? 8 : 0))
    + markReserve;
  if (plan.opening) {
    drawOpeningMark(ctx, drawn, plan.opening, centred ? W / 2 : box.left, start, centred, ratio.id === '16:9', pal.accent);
  }
  drawBlocks(ctx, drawn, layout.blocks, start, {
    palette: pal, left: box.left, width: box.width, canvasWidth: W, centred, cinema, quoteMark: box0.quoteStyle === 'serif',
    highlightStyle: ty.highlightStyle, letterSpacing: ty.letterSpacing,
    sansStack: SANS_STACK, monoStack: MONO_STACK, cardStack: s.cardStack, boldWeight,
    paintDivider: (cx, y, w) => paintDivider(ctx, cx, y, w, pal),
  });
  const paintThemeSeal = (x: number, y: number, size: number) => {
    paintSeal(ctx, x, y, size, pal.accent, seal, author!.sealStyle, s.cardStack);
    drawn.add('ornament', 'seal', x, y, size, size);
  };
  drawFooter(ctx, drawn, {
    box, palette: pal, centred, attribution: s.attribution, authorBar,
    author: author ?? { enabled: false, name: '', handle: '', showDate: false, showReadingMeta: false, sealText: '', sealStyle: 'zhuwen' },
    avatar: options.avatarImage, readingCount: s.readingCount, qr, cardStack: s.cardStack, sansStack: SANS_STACK, now: new Date(),
    seal: sealShown && footerShown ? { size: themeSealSize, paint: paintThemeSeal } : undefined,
  });
  if (sealShown && !footerShown) paintThemeSeal(box.right - themeSealSize - 2, box.bottom - 18 - themeSealSize, themeSealSize);
  ctx.restore();
  return {
    canvas, logicalWidth: W, logicalHeight: H, pixelWidth: canvas.width, pixelHeight: canvas.height,
    truncated: layout.truncated, effectiveFontSize: size, drawn: drawn.boxes,
  };
}
