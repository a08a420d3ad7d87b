import './panels.css';

export { StyleTab, type StyleTabProps } from './style/StyleTab';
export { FontTab, type FontTabProps } from './font/FontTab';
export { TypographyTab, type TypographyTabProps } from './typography/TypographyTab';
export { ContentPanels, type ContentPanelsProps } from './content/ContentPanels';
export { ColourPicker } from './common/ColourPicker';
export type { ApplyStyle, Notify, StyleUpdate, ToastTone } from './common/types';
export { useMedia, restoreMedia, type Media, type MediaState } from '../media/use-media';
export { usePhotoPaste, firstImageFile } from '../media/use-photo-paste';
