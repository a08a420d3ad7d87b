// Summaries shown on the collapsed typography sections.
import { SLIDE_NUMBER_STYLE_LABELS, type Theme, type Typography } from '../../../engine';

export function publishingStatus(t: Typography): string {
  const parts: string[] = [];
  if (t.dropCap) parts.push('首字下沉');
  if (t.carouselMode) parts.push('多图分页');
  if (t.slideNumberStyle !== 'padded') parts.push(SLIDE_NUMBER_STYLE_LABELS[t.slideNumberStyle]);
  if (!t.showDecorMark) parts.push('隐藏装饰');
  return parts.length ? parts.join(' · ') : '标准';
}

export function exportStatus(t: Typography, theme: Pick<Theme, 'surface'>): string {
  const transparent = t.transparentCard && !!theme.surface ? ' · 透明' : '';
  return `${t.exportFormat.toUpperCase()} · ${t.exportScale}×${transparent}`;
}
