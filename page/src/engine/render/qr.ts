import QRCode, { type QRCodeSegment } from 'qrcode';
import type { QrSettings } from '../prefs';

export interface QrMatrix {
  size: number;
  /** True for a dark module at row r, column c. */
  dark(r: number, c: number): boolean;
}

export interface QrState {
  active: boolean;
  caption: string;
  image?: CanvasImageSource;
  matrix?: QrMatrix;
}

export interface SlidePosition {
  index: number;
  total: number;
}

const ALPHANUMERIC = /^[0-9A-Z $%*+\-./:]+$/;

/** Encodes text as QR Code level M, smallest version, one segment; null when it cannot. */
export function encodeQr(content: string): QrMatrix | null {
  const text = content.trim();
  if (!text) return null;
  const segment: QRCodeSegment = /^[0-9]+$/.test(text)
    ? { mode: 'numeric', data: text }
    : ALPHANUMERIC.test(text)
      ? { mode: 'alphanumeric', data: text }
      : { mode: 'byte', data: new TextEncoder().encode(text) };
  try {
    const qr = QRCode.create([segment], { errorCorrectionLevel: 'M' });
    const { size, data } = qr.modules as unknown as { size: number; data: Uint8Array };
    return { size, dark: (r, c) => data[r * size + c] === 1 };
  } catch {
    return null;
  }
}

export function qrState(settings: QrSettings | undefined, image: CanvasImageSource | null | undefined, slide?: SlidePosition): QrState {
  const off: QrState = { active: false, caption: '' };
  if (!settings?.enabled) return off;
  if (settings.placement === 'last-slide' && slide && slide.total > 1 && slide.index !== slide.total - 1) return off;
  const caption = (settings.caption ?? '').trim().slice(0, 20);
  if (settings.mode === 'image') return image ? { active: true, caption, image } : off;
  const matrix = encodeQr(settings.content ?? '');
  return matrix ? { active: true, caption, matrix } : off;
}

export type QrDensityLevel = 'ideal' | 'good' | 'dense';

export interface QrDensity {
  bytes: number;
  level: QrDensityLevel;
  label: string;
}

/** How easily a phone will scan a code of this content. */
export function qrDensity(content: string): QrDensity {
  const bytes = new TextEncoder().encode(content.trim()).length;
  if (bytes <= 80) return { bytes, level: 'ideal', label: '极易扫描' };
  if (bytes <= 180) return { bytes, level: 'good', label: '清晰可扫' };
  return { bytes, level: 'dense', label: '内容较长，建议精简或用短链' };
}
