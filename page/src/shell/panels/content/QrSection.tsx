import { ImagePlus, Link, X } from 'lucide-react';
import { QR_MODES, QR_MODE_LABELS, QR_PLACEMENTS, QR_PLACEMENT_LABELS, qrDensity, type PosterInput, type Prefs, type QrSettings } from '../../../engine';
import type { Media } from '../../media/use-media';
import { ChoiceRow, FieldTitle, FilePick, Section, Switch, choicesOf } from '../common/controls';
import type { ApplyStyle } from '../common/types';
import { IMAGE_ACCEPT } from './PhotoSection';
import { qrStatus } from './status';

export const SOURCE_CAPTION = '扫码读原文';

/** The scan hint of a text code: "{label}（{bytes}B）" and its grade; null for blank content. */
export function scanHint(content: string): { text: string; level: string } | null {
  if (!content.trim()) return null;
  const density = qrDensity(content);
  return { text: `${density.label}（${density.bytes}B）`, level: density.level };
}

export interface QrSectionProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  input: PosterInput;
  media: Media;
}

export function QrSection({ prefs, applyStyle, input, media }: QrSectionProps) {
  const qr = prefs.qrCode;
  const setQr = (change: Partial<QrSettings> | ((q: QrSettings) => Partial<QrSettings>)) =>
    applyStyle((p) => ({ ...p, qrCode: { ...p.qrCode, ...(typeof change === 'function' ? change(p.qrCode) : change) } }));
  const hint = qr.mode === 'text' ? scanHint(qr.content) : null;

  return (
    <Section title="底部二维码" status={qrStatus(qr, !!media.qr)}>
      <Switch label="在海报底部显示二维码" checked={qr.enabled} onChange={(enabled) => setQr({ enabled })} />
      {qr.enabled && (
        <>
          <ChoiceRow choices={choicesOf(QR_MODE_LABELS, QR_MODES)} value={qr.mode} onChange={(mode) => setQr({ mode })} columns={2} label="二维码来源" />
          {qr.mode === 'text' ? (
            <div className="pv-field">
              <textarea
                className="pv-input pv-textarea"
                aria-label="二维码内容"
                rows={2}
                maxLength={500}
                placeholder="输入网址、个人主页或任意自定义内容…"
                value={qr.content}
                onChange={(e) => setQr({ content: e.target.value })}
              />
              <div className="pv-qr-foot">
                {input.sourceUrl && (
                  <button
                    type="button"
                    className="pv-link"
                    onClick={() => setQr((q) => ({ content: input.sourceUrl!, caption: q.caption.trim() ? q.caption : SOURCE_CAPTION }))}
                  >
                    <Link size={12} /> 填入当前网页链接
                  </button>
                )}
                {hint && (
                  <span className={`pv-scan pv-scan-${hint.level}`} data-testid="scan-hint">
                    {hint.text}
                  </span>
                )}
              </div>
            </div>
          ) : media.qr ? (
            <div className="pv-photo">
              <img src={media.qr.url} alt="二维码" className="pv-qr-thumb" />
              <div className="pv-photo-actions">
                <FilePick accept={IMAGE_ACCEPT} onFile={(f) => void media.upload('qr', f)} name="更换码图">
                  更换码图
                </FilePick>
              </div>
              <button type="button" className="pv-icon-btn pv-photo-remove" aria-label="移除二维码图片" onClick={() => media.clear('qr')}>
                <X size={14} />
              </button>
            </div>
          ) : (
            <FilePick accept={IMAGE_ACCEPT} onFile={(f) => void media.upload('qr', f)} name="上传二维码图" className="pv-btn pv-upload">
              <ImagePlus size={14} /> 上传微信 / 公众号二维码图
            </FilePick>
          )}
          <input
            className="pv-input"
            aria-label="二维码提示语"
            maxLength={16}
            placeholder="可选提示语（如：扫码读原文 / 长按关注）"
            value={qr.caption}
            onChange={(e) => setQr({ caption: e.target.value })}
          />
          <FieldTitle>多图组图显示</FieldTitle>
          <ChoiceRow choices={choicesOf(QR_PLACEMENT_LABELS, QR_PLACEMENTS)} value={qr.placement} onChange={(placement) => setQr({ placement })} columns={2} label="多图组图显示" />
        </>
      )}
    </Section>
  );
}
