// Summaries shown on the collapsed content sections.
import type { Prefs, QrSettings } from '../../../engine';
import type { PhotoMode } from '../../media/media-rules';
import { PHOTO_MODE_LABELS } from '../../media/media-rules';

export function photoStatus(hasPhoto: boolean, mode: PhotoMode): string {
  if (!hasPhoto) return '可选';
  return mode === 'none' ? '已上传' : PHOTO_MODE_LABELS[mode];
}

export function signatureStatus(prefs: Pick<Prefs, 'typography' | 'author'>): string {
  const parts: string[] = [];
  if (prefs.typography.showAttribution) parts.push('出处');
  if (prefs.author.enabled) parts.push('署名栏');
  const seal = prefs.author.sealText.trim();
  if (seal) parts.push(`印·${seal}`);
  return parts.length ? parts.join(' · ') : '默认隐藏';
}

export function qrStatus(qr: QrSettings, hasImage: boolean): string {
  if (!qr.enabled) return '关闭';
  if (qr.mode === 'image') return hasImage ? '已传码图' : '待上传';
  return qr.content.trim() ? '已开启' : '待填写';
}
