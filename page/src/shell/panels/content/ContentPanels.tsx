import type { PosterInput, Prefs } from '../../../engine';
import type { Media } from '../../media/use-media';
import type { ApplyStyle } from '../common/types';
import { PhotoSection } from './PhotoSection';
import { QrSection } from './QrSection';
import { SignatureSection } from './SignatureSection';

export interface ContentPanelsProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  input: PosterInput;
  onInputChange(update: (input: PosterInput) => PosterInput): void;
  media: Media;
}

/** The sections below the editor: photo, signature and seal, QR block. */
export function ContentPanels(props: ContentPanelsProps) {
  return (
    <div className="pv-panel pv-content-panels" data-testid="content-panels">
      <PhotoSection media={props.media} />
      <SignatureSection {...props} />
      <QrSection prefs={props.prefs} applyStyle={props.applyStyle} input={props.input} media={props.media} />
    </div>
  );
}
