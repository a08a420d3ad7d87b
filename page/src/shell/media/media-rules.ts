// Media kinds, their reduction sizes and messages, and the photo-mode rules.
import type { PhotoMode } from '../../engine';

export type { PhotoMode };
export type MediaKind = 'photo' | 'avatar' | 'qr';

export const PHOTO_MODES: readonly PhotoMode[] = ['none', 'top', 'polaroid', 'backdrop', 'cinema-sub'];

export const PHOTO_MODE_LABELS: Record<PhotoMode, string> = {
  none: '不显示',
  top: '杂志顶图',
  polaroid: '拍立得',
  backdrop: '氛围底',
  'cinema-sub': '电影字幕',
};

export interface MediaRules {
  longestSide: number;
  quality: number;
  /** When the reduced image does not decode. */
  decodeError: string;
  success: string;
  failure: string;
}

export const MEDIA_RULES: Record<MediaKind, MediaRules> = {
  photo: {
    longestSide: 1280,
    quality: 0.86,
    decodeError: '无法解析该图片',
    success: '已加载配图，可在「内容 → 配图与氛围取色」切换样式',
    failure: '加载配图失败',
  },
  avatar: {
    longestSide: 256,
    quality: 0.85,
    decodeError: '无法解析头像图片',
    success: '已更新个人头像',
    failure: '上传头像失败',
  },
  qr: {
    longestSide: 512,
    quality: 0.94,
    decodeError: '无法解析二维码图片',
    success: '已加载二维码图片，现已嵌入海报底部',
    failure: '上传二维码图片失败',
  },
};

export const NOT_AN_IMAGE = '请选择图片文件（PNG / JPG / WebP）';
export const UNREADABLE_IMAGE = '无法读取该图片文件';
export const NO_CANVAS = '浏览器画布不可用';
export const PALETTE_EXTRACTED = '已从配图提取氛围渐变配色';

/** The size an image is stored at: the longer side at most `longest`, never enlarged, each side ≥ 1. */
export function reducedSize(width: number, height: number, longest: number): { width: number; height: number } {
  const scale = Math.min(1, longest / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export function isPhotoMode(value: unknown): value is PhotoMode {
  return PHOTO_MODES.includes(value as PhotoMode);
}

/** The mode after an upload: the current one, or `top` when the photo was hidden. */
export function modeAfterUpload(current: PhotoMode): PhotoMode {
  return current === 'none' ? 'top' : current;
}

/** The mode at start: `none` without a photo; a stored `none` with a photo shows it on top. */
export function restoredPhotoMode(stored: unknown, hasPhoto: boolean): PhotoMode {
  if (!hasPhoto) return 'none';
  return modeAfterUpload(isPhotoMode(stored) ? stored : 'none');
}

/** A failure's message for the user, or the upload's own fallback text. */
export function failureMessage(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message.trim() || fallback;
}
