import { ImagePlus, Palette, X } from 'lucide-react';
import type { Media } from '../../media/use-media';
import { PHOTO_MODES, PHOTO_MODE_LABELS } from '../../media/media-rules';
import { ChoiceRow, FilePick, Section } from '../common/controls';
import { photoStatus } from './status';

export const IMAGE_ACCEPT = 'image/*';

export function PhotoSection({ media }: { media: Media }) {
  const { photo, photoMode } = media;
  return (
    <Section title="配图与氛围取色" status={photoStatus(!!photo, photoMode)} openSignal={media.photoOpenCount}>
      {photo ? (
        <>
          <div className="pv-photo">
            <img src={photo.url} alt="配图" className="pv-photo-thumb" />
            <div className="pv-photo-actions">
              <FilePick accept={IMAGE_ACCEPT} onFile={(f) => void media.upload('photo', f)} name="更换配图">
                更换配图
              </FilePick>
              <button type="button" className="pv-btn" onClick={media.extractPalette}>
                <Palette size={13} /> 提取渐变配色
              </button>
            </div>
            <button type="button" className="pv-icon-btn pv-photo-remove" aria-label="移除配图" onClick={() => media.clear('photo')}>
              <X size={14} />
            </button>
          </div>
          <ChoiceRow
            choices={PHOTO_MODES.map((mode) => ({ value: mode, label: PHOTO_MODE_LABELS[mode] }))}
            value={photoMode}
            onChange={media.setPhotoMode}
            columns={5}
            label="配图样式"
          />
        </>
      ) : (
        <FilePick accept={IMAGE_ACCEPT} onFile={(f) => void media.upload('photo', f)} name="上传配图" className="pv-btn pv-upload">
          <ImagePlus size={14} /> 上传配图（或直接拖入 / Cmd+V 粘贴）
        </FilePick>
      )}
    </Section>
  );
}
