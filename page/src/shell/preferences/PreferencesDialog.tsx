// The preferences dialog: tab list on the left, the active tab on the right.
import * as Dialog from '@radix-ui/react-dialog';
import * as Tabs from '@radix-ui/react-tabs';
import { Info, Keyboard, SlidersHorizontal, Sparkles, X } from 'lucide-react';
import { useEffect, type ComponentType } from 'react';
import { AISettingsTab } from '../ai/AISettingsTab';
import { useStudio, type PrefsTab } from '../studio';
import { keepOpenForToast } from '../frame/toast';
import { keptScroll } from '../storage/session-keeper';
import { AboutTab } from './AboutTab';
import { GeneralTab } from './GeneralTab';
import { ShortcutsTab } from './ShortcutsTab';
import { hasUpdate } from './update-view';
import './preferences.css';

const TABS: readonly { id: PrefsTab; label: string; description: string; Icon: ComponentType<{ size?: number }>; Body: ComponentType }[] = [
  { id: 'ai', label: 'AI 模型', description: '本机 Agent 与 API', Icon: Sparkles, Body: AISettingsTab },
  { id: 'shortcuts', label: '快捷键', description: '全局划词与工作室', Icon: Keyboard, Body: ShortcutsTab },
  { id: 'general', label: '通用设置', description: '启动、导出与代理', Icon: SlidersHorizontal, Body: GeneralTab },
  { id: 'about', label: '关于与支持', description: '在线更新与赞赏', Icon: Info, Body: AboutTab },
];

export function PreferencesDialog() {
  const s = useStudio();
  const { setPrefsDialog } = s;
  const { open, tab } = s.prefsDialog;
  const close = () => s.setPrefsDialog((d) => ({ ...d, open: false }));
  const active = TABS.find((t) => t.id === tab) ?? TABS[0];

  // Esc is ours, before anything below the document sees it. Recorders listen on the
  // window, earlier in the capturing phase, and keep their Esc to themselves.
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      setPrefsDialog((d) => ({ ...d, open: false }));
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [open, setPrefsDialog]);

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="prefs" aria-describedby={undefined} data-testid="preferences" onEscapeKeyDown={(e) => e.preventDefault()} onInteractOutside={keepOpenForToast}>
          <Dialog.Title className="visually-hidden">Pavu 偏好设置</Dialog.Title>
          <Tabs.Root
            className="prefs-frame"
            orientation="vertical"
            value={active.id}
            onValueChange={(v) => s.setPrefsDialog({ open: true, tab: v as PrefsTab })}
          >
            <aside className="prefs-nav">
              <div className="prefs-brand">
                <span className="prefs-brand-title">偏好设置</span>
                <span className="version-chip">v{s.appInfo.version}</span>
              </div>
              <Tabs.List className="prefs-tabs" aria-label="偏好设置">
                {TABS.map(({ id, label, description, Icon }) => (
                  <Tabs.Trigger key={id} value={id} className="prefs-tab" data-tab={id}>
                    <span className="prefs-tab-icon"><Icon size={16} /></span>
                    <span className="prefs-tab-text">
                      <span className="prefs-tab-label">{label}</span>
                      <span className="prefs-tab-desc">{description}</span>
                    </span>
                    {id === 'about' && hasUpdate(s.updateView) && <span className="prefs-tab-dot" role="img" aria-label="有新版本" />}
                  </Tabs.Trigger>
                ))}
              </Tabs.List>
              <div className="prefs-note">按 Esc 关闭设置</div>
            </aside>
            <section className="prefs-main">
              <header className="prefs-head" data-toast-clear>
                <h2 className="prefs-title">{active.label}</h2>
                <Dialog.Close asChild>
                  <button className="icon-btn" aria-label="关闭设置">
                    <X size={17} />
                  </button>
                </Dialog.Close>
              </header>
              {TABS.map(({ id, Body }) => (
                <Tabs.Content key={id} value={id} className="prefs-body" ref={keptScroll(`prefs:${id}`)}>
                  <Body />
                </Tabs.Content>
              ))}
            </section>
          </Tabs.Root>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
