// The update view of the page: host snapshots and progress events, and the user's check,
// install, skip, dismiss and relaunch. One instance, owned by the studio model.
import { useCallback, useEffect, useRef, useState } from 'react';
import { bridge, subscribe } from '../host/bridge';
import { toast } from '../frame/toast';
import {
  checkAnswered, checkFailed, checking, INITIAL_UPDATE_VIEW, installDone, installFailed, installing, skipped,
  viewFromSnapshot, withProgress, type Step, type UpdateView,
} from './update-view';

export function useUpdates(onSkipped: (version: string) => void) {
  const [view, setView] = useState<UpdateView>(INITIAL_UPDATE_VIEW);
  const [dismissedKey, setDismissedKey] = useState('');
  const now = useRef(view);
  now.current = view;

  useEffect(() => {
    const offs = [
      subscribe('update-state', (s) => setView(viewFromSnapshot(s))),
      subscribe('update-progress', (p) => setView((v) => withProgress(v, p))),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  /** The start sequence's snapshot: only a phase other than idle is adopted. */
  const adoptSnapshot = useCallback((snapshot: { phase?: unknown }) => {
    if (typeof snapshot.phase === 'string' && snapshot.phase && snapshot.phase !== 'idle') setView(viewFromSnapshot(snapshot));
  }, []);

  // Notices never depend on the view; the view step runs on the newest state, which
  // events may have changed while the call was out.
  const report = (step: (v: UpdateView) => Step) => {
    const { notice } = step(now.current);
    toast.show(notice.text, notice.tone);
    setView((v) => step(v).view);
  };

  const check = useCallback(async () => {
    const before = now.current;
    setView(checking);
    try {
      const result = await bridge.checkUpdate();
      report((v) => checkAnswered(v, result, before));
    } catch (e) {
      report((v) => checkFailed(v, e));
    }
  }, []);

  const install = useCallback(async () => {
    setView(installing);
    try {
      await bridge.installUpdate();
      report(installDone);
    } catch (e) {
      report((v) => installFailed(v, e));
    }
  }, []);

  const skip = useCallback(async (version: string) => {
    const v = version.trim();
    if (!v) return;
    try {
      await bridge.skipUpdateVersion(v);
    } catch (e) {
      toast.show((e as Error)?.message || '跳过版本失败', 'error');
      return;
    }
    onSkipped(v);
    setView((view) => skipped(view, v));
    toast.show(`已跳过 v${v}，后续新版本会再提醒`, 'info');
  }, [onSkipped]);

  const relaunch = useCallback(() => void bridge.relaunchApp(), []);

  return { view, adoptSnapshot, check, install, skip, relaunch, dismissedKey, dismiss: setDismissedKey };
}

export type Updates = ReturnType<typeof useUpdates>;
