// The gallery, preferences and AI writing dialogs. Until their own components land
// each opens as a plain dialog that says so.
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useStudio } from './studio';
import { AISettingsTab } from './ai/AISettingsTab';
import { EngineSwitcher } from './ai/EngineSwitcher';

const PREF_TAB_LABELS = { ai: 'AI 模型', shortcuts: '快捷键', general: '通用设置', about: '关于与支持' } as const;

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
      <Shell open={s.prefsDialog.open} onClose={() => s.setPrefsDialog((d) => ({ ...d, open: false }))} title={`偏好设置 · ${PREF_TAB_LABELS[s.prefsDialog.tab]}`}>
        {s.prefsDialog.tab === 'ai' ? <AISettingsTab /> : <p className="muted">当前版本 v{s.appInfo.version}</p>}
      </Shell>
      <Shell open={s.aiDialog.open} onClose={() => s.setAiDialog((d) => ({ ...d, open: false }))} title="AI 创作">
        <EngineSwitcher />
        <p className="muted">AI 创作即将开放。</p>
      </Shell>
    </>
  );
}
