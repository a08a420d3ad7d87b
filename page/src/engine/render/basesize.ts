import { round } from './chars';

/** Automatic body size of a card from the amount of text it holds. */
export function baseFontSize(text: string, ratioId: string, layout: string): number {
  const c = Array.from(text.replace(/`/g, '').replace(/==/g, '').replace(/\*\*/g, '').replace(/\s/g, '')).length;
  const l = text.split(/\r\n|\r|\n/).filter((line) => line.trim() !== '').length;
  let size: number;
  if (c <= 18 && l <= 2) size = 68;
  else if (c <= 36) size = 58;
  else if (c <= 64) size = 50;
  else if (c <= 110) size = 42;
  else if (c <= 180) size = 37;
  else if (c <= 280) size = 32;
  else size = 28;
  if (ratioId === '16:9') size = round(size * 0.88);
  else if (ratioId === '1:1') size = round(size * 0.92);
  if (layout === 'monolith' && c <= 50) size += 4;
  if (layout === 'cinema' && c <= 60) size += 2;
  return Math.min(74, Math.max(25, size));
}
