// Preference operations that go through the host and report by toast.
import { useCallback } from 'react';
import { bridge } from '../host/bridge';
import type { ShortcutOverrides } from '../frame/keys';
import { writeShortcutOverrides } from '../storage/storage';
import { useStudio } from '../studio';
import { toast } from '../frame/toast';

export function usePreferenceActions() {
  const s = useStudio();
  const { refreshStatus, persistSettings, setOverrides, setAppInfo, latestSettings } = s;

  /** Registers a new global shortcut; a failure reaches the caller. */
  const setGlobalShortcut = useCallback(async (accelerator: string) => {
    const status = await bridge.setShortcut(accelerator);
    await refreshStatus();
    const shortcut = typeof status?.shortcut === 'string' && status.shortcut ? status.shortcut : accelerator;
    await persistSettings({ ...latestSettings(), shortcut });
    toast.show('全局划词快捷键已更新', 'success');
  }, [refreshStatus, persistSettings, latestSettings]);

  const saveOverrides = useCallback((overrides: ShortcutOverrides) => {
    setOverrides(overrides);
    writeShortcutOverrides(overrides);
  }, [setOverrides]);

  const toggleOpenAtLogin = useCallback(async (on: boolean) => {
    try {
      const state = (await bridge.setOpenAtLogin(on)) === true;
      setAppInfo((info) => ({ ...info, openAtLogin: state }));
      toast.show(state ? '已开启开机自动启动' : '已关闭开机自动启动', 'info');
    } catch (e) {
      toast.show((e as Error)?.message || '设置开机自启失败', 'error');
    }
  }, [setAppInfo]);

  /** Saves one change of the host settings, on the newest record; gives the stored record. */
  const saveSetting = useCallback(
    (patch: Partial<ReturnType<typeof latestSettings>>, options?: { refusable?: boolean }) =>
      persistSettings({ ...latestSettings(), ...patch }, options),
    [persistSettings, latestSettings],
  );

  return { setGlobalShortcut, saveOverrides, toggleOpenAtLogin, saveSetting };
}
