// The gallery, preferences and AI writing dialogs.
import { PreferencesDialog } from '../preferences/PreferencesDialog';
import { WritingDialog } from '../ai/writing/WritingDialog';
import { GalleryDialog } from '../gallery/GalleryDialog';

export function Dialogs() {
  return (
    <>
      <GalleryDialog />
      <PreferencesDialog />
      <WritingDialog />
    </>
  );
}
