// The gallery, preferences and AI writing dialogs. Their code is no part of the first card:
// each loads when first opened, or in idle time once the first card is on screen.
import { Suspense, useEffect, useState } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { Loader2 } from 'lucide-react';
import { useStudio } from '../studio';
import { onDemand, prefetchOnDemand } from './on-demand';
import './dialogs.css';

const DIALOGS = {
  gallery: onDemand(() => import('../gallery/GalleryDialog').then((m) => m.GalleryDialog)),
  prefs: onDemand(() => import('../preferences/PreferencesDialog').then((m) => m.PreferencesDialog)),
  ai: onDemand(() => import('../ai/writing/WritingDialog').then((m) => m.WritingDialog)),
};
type DialogId = keyof typeof DIALOGS;
const IDS = Object.keys(DIALOGS) as DialogId[];

/** Shown while an opened dialog's code arrives; Esc or a click outside closes it as the dialog would. */
function Loading({ close }: { close: () => void }) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog dialog-loading" aria-describedby={undefined} data-testid="dialog-loading">
          <Dialog.Title className="dialog-loading-title">
            <Loader2 size={18} className="spin" />
            加载中…
          </Dialog.Title>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function Dialogs({ firstCardShown }: { firstCardShown: boolean }) {
  const s = useStudio();
  const open: Record<DialogId, boolean> = { gallery: s.galleryOpen, prefs: s.prefsDialog.open, ai: s.aiDialog.open };
  const close: Record<DialogId, () => void> = {
    gallery: () => s.setGalleryOpen(false),
    prefs: () => s.setPrefsDialog((d) => ({ ...d, open: false })),
    ai: () => s.setAiDialog((d) => ({ ...d, open: false })),
  };
  // A dialog mounts once opened or once its code is here, and then stays (it keeps its own state).
  const [mounted, setMounted] = useState<ReadonlySet<DialogId>>(() => new Set());
  const opened = IDS.filter((id) => open[id] && !mounted.has(id));
  if (opened.length) setMounted(new Set([...mounted, ...opened]));

  useEffect(() => {
    if (!firstCardShown) return;
    return prefetchOnDemand((load) => {
      const id = IDS.find((d) => DIALOGS[d].load === load);
      if (id) setMounted((m) => (m.has(id) ? m : new Set([...m, id])));
    });
  }, [firstCardShown]);

  return (
    <>
      {IDS.filter((id) => mounted.has(id)).map((id) => {
        const { View } = DIALOGS[id];
        return (
          <Suspense key={id} fallback={open[id] ? <Loading close={close[id]} /> : null}>
            <View />
          </Suspense>
        );
      })}
    </>
  );
}
