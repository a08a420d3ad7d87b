// The gallery, preferences and AI writing dialogs. Until their own components land
// the gallery opens as a plain dialog that says so.
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useStudio } from './studio';
import { PreferencesDialog } from './preferences/PreferencesDialog';
import { WritingDialog } from './ai/writing/WritingDialog';

function Shell({ open, onClose, title, children }: { open: boolean; onClose: () => void; title: string; children: ReactNode }) {
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog wide" aria-describedby={undefined} data-testid="dialog">
          <div className="dialog-head">
            <Dialog.Title className="dialog-title">{title}</Dialog.Title>
            <Dialog.Close asChild>
              <button className="icon-btn" aria-label="关闭">
                <X size={16} />
              </button>
            </Dialog.Close>
          </div>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function Dialogs() {
  const s = useStudio();
  return (
    <>
      <Shell open={s.galleryOpen} onClose={() => s.setGalleryOpen(false)} title="灵感画廊">
        <p className="muted">灵感画廊即将开放。</p>
      </Shell>
      <PreferencesDialog />
      <WritingDialog />
    </>
  );
}
