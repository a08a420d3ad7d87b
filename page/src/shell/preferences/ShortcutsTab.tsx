// The global capture shortcut and the in-studio shortcuts, each recorded from one press.
import { RotateCcw, X } from 'lucide-react';
import { Fragment, useEffect, useRef, useState } from 'react';
import { DEFAULT_SHORTCUT } from '../host/bridge';
import { acceleratorDisplay, comboDisplay, effectiveKeys, SHORTCUT_ACTIONS, type ShortcutAction, type ShortcutOverrides } from '../frame/keys';
import { useStudio } from '../studio';
import { toast } from '../frame/toast';
import { Group } from './parts';
import { acceleratorPress, isCustomised, MODIFIER_REQUIRED, studioPress, takeCombo, withoutOverride } from './recording';
import { usePreferenceActions } from './use-preference-actions';

type Notice = { id: string; text: string; take?: () => void };

const GROUPS = [...new Set(SHORTCUT_ACTIONS.map((a) => a.group))];

export function ShortcutsTab() {
  const s = useStudio();
  const { setGlobalShortcut, saveOverrides } = usePreferenceActions();
  // What is being recorded: the global shortcut, an action id, or nothing.
  const [recording, setRecording] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState<Notice | null>(null);

  const current = s.status?.shortcut || s.settings.shortcut || DEFAULT_SHORTCUT;

  const runGlobal = async (accelerator: string, fallback: string) => {
    try {
      await setGlobalShortcut(accelerator);
      return true;
    } catch (e) {
      setError((e as Error)?.message || fallback);
      return false;
    }
  };

  // The newest state for the key listener.
  const now = useRef({ recording, overrides: s.overrides, apple: s.apple, runGlobal, saveOverrides });
  now.current = { recording, overrides: s.overrides, apple: s.apple, runGlobal, saveOverrides };

  useEffect(() => {
    if (!recording) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const { recording: target, overrides, apple } = now.current;
      if (!target) return;
      if (target === 'global') {
        const press = acceleratorPress(e, apple);
        if (press.kind === 'stop') setRecording(null);
        else if (press.kind === 'needs-modifier') setError(MODIFIER_REQUIRED);
        else if (press.kind === 'accelerator') {
          setRecording(null);
          setError('');
          void now.current.runGlobal(press.accelerator, '注册全局快捷键失败');
        }
        return;
      }
      const press = studioPress(e, target, overrides, apple);
      if (press.kind === 'wait') return;
      setRecording(null);
      if (press.kind === 'stop') return;
      if (press.kind === 'unbind' || press.kind === 'bound') {
        setNotice(null);
        now.current.saveOverrides(press.overrides);
      } else if (press.kind === 'reserved') {
        setNotice({ id: target, text: `${comboDisplay(press.combo, apple)} 为系统保留快捷键，不能占用` });
      } else {
        setNotice({
          id: target,
          text: `${comboDisplay(press.combo, apple)} 已被「${press.by.label}」占用`,
          take: () => {
            now.current.saveOverrides(takeCombo(now.current.overrides, target, press.by, press.combo));
            setNotice(null);
          },
        });
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [recording]);

  const recordGlobal = () => {
    setError('');
    setRecording((r) => (r === 'global' ? null : 'global'));
  };

  const restoreDefault = async () => {
    if (await runGlobal(DEFAULT_SHORTCUT, '恢复失败')) toast.show(`已恢复默认划词快捷键 ${acceleratorDisplay(DEFAULT_SHORTCUT)}`, 'info');
  };

  const anyOverride = Object.keys(s.overrides).length > 0;
  const hostError = s.status?.shortcutError ? `当前快捷键未生效：${s.status.shortcutError}` : '';

  return (
    <div className="pf-tab">
      {s.browserMode ? (
        <Group title="全局划词生成海报快捷键" description="全局快捷键属于运行 Pavu 的电脑的桌面，浏览器模式下不能在这里录制；请在 Pavu 桌面窗口中设置。">
          <p className="pf-note" data-testid="global-shortcut-note">在本浏览器中可用下方的工作室内快捷键复制、下载和导出海报。</p>
        </Group>
      ) : (
        <Group title="全局划词生成海报快捷键" description="在微信、Safari、Notion 或任意 App 选中文字，按下此热键立即唤醒 Pavu 排版。">
          <div className="pf-shortcut-line">
            <button
              type="button"
              className={`pf-recorder big${recording === 'global' ? ' recording' : ''}`}
              data-testid="global-shortcut"
              onClick={recordGlobal}
            >
              {recording === 'global' ? '请按下新组合…' : acceleratorDisplay(current)}
            </button>
            {current !== DEFAULT_SHORTCUT && (
              <button type="button" className="btn btn-soft sm" onClick={() => void restoreDefault()}>
                恢复默认
              </button>
            )}
          </div>
          {(error || hostError) && (
            <p className="pf-error" role="alert" data-testid="shortcut-error">
              {error || hostError}
            </p>
          )}
        </Group>
      )}

      <Group
        title="工作室内快捷键"
        description="点击按键即可重新录制；按 Esc 取消，按 ⌫ 清除该动作快捷键。"
        aside={
          anyOverride && (
            <button
              type="button"
              className="btn btn-soft sm"
              onClick={() => {
                saveOverrides({});
                setNotice(null);
                toast.show('已恢复工作室内全部默认快捷键', 'info');
              }}
            >
              全部恢复默认
            </button>
          )
        }
      >
        {GROUPS.map((group) => (
          <div className="pf-keys-group" key={group}>
            <div className="pf-keys-group-title">{group}</div>
            {SHORTCUT_ACTIONS.filter((a) => a.group === group).map((action) => (
              <Fragment key={action.id}>
                <ActionRow
                  action={action}
                  overrides={s.overrides}
                  apple={s.apple}
                  recording={recording === action.id}
                  onRecord={() => {
                    setError('');
                    setNotice(null);
                    setRecording((r) => (r === action.id ? null : action.id));
                  }}
                  onReset={() => saveOverrides(withoutOverride(s.overrides, action.id))}
                />
                {notice?.id === action.id && (
                  <div className="pf-notice" role="alert" data-testid="shortcut-notice">
                    <span>{notice.text}</span>
                    {notice.take && (
                      <button type="button" className="btn btn-soft sm" onClick={notice.take}>
                        改给这里用
                      </button>
                    )}
                    <button type="button" className="icon-btn sm" aria-label="忽略提示" onClick={() => setNotice(null)}>
                      <X size={13} />
                    </button>
                  </div>
                )}
              </Fragment>
            ))}
          </div>
        ))}
      </Group>
    </div>
  );
}

function ActionRow({ action, overrides, apple, recording, onRecord, onReset }: {
  action: ShortcutAction;
  overrides: ShortcutOverrides;
  apple: boolean;
  recording: boolean;
  onRecord(): void;
  onReset(): void;
}) {
  const keys = effectiveKeys(action, overrides);
  return (
    <div className="pf-key-row" data-action={action.id}>
      <span className="pf-key-label">{action.label}</span>
      {isCustomised(action, overrides) && (
        <button type="button" className="icon-btn sm" aria-label={`恢复${action.label}默认快捷键`} title="恢复默认" onClick={onReset}>
          <RotateCcw size={13} />
        </button>
      )}
      <button type="button" className={`pf-recorder${recording ? ' recording' : ''}${keys.length ? '' : ' unbound'}`} onClick={onRecord}>
        {recording ? '请按键…' : keys.length ? keys.map((k) => comboDisplay(k, apple)).join(' / ') : '未绑定'}
      </button>
    </div>
  );
}
