// The page's view of the update cycle: how host snapshots, progress events and the
// user's own check, install and skip move it. Pure, so every transition is testable.
import type { ToastTone } from '../frame/toast';

export const UPDATE_PHASES = ['idle', 'checking', 'latest', 'available', 'downloading', 'ready', 'error'] as const;
export type UpdatePhase = (typeof UPDATE_PHASES)[number];

/** The facts of the last check, shaped like the host's check result. */
export interface UpdateInfo {
  enabled: boolean;
  available: boolean;
  currentVersion: string;
  latestVersion?: string;
  notes?: string;
  date?: string;
}

export interface UpdateProgress {
  phase: string;
  percent: number;
  downloaded: number;
  total: number;
  error?: string;
}

export interface UpdateView {
  phase: UpdatePhase;
  info?: UpdateInfo;
  progress?: UpdateProgress;
  error?: string;
  /** What the error interrupted: a check, or downloading and installing an update. */
  failed?: 'check' | 'install';
  autoDownloaded?: boolean;
}

/** Why the update switches are off in a build without online updates. */
export const UPDATES_OFF_NOTE = '此版本未启用在线更新（开发预览版），正式签名安装包可开启。';

export interface Notice {
  text: string;
  tone: ToastTone;
}

export interface Step {
  view: UpdateView;
  notice: Notice;
}

export const INITIAL_UPDATE_VIEW: UpdateView = { phase: 'idle' };

type Loose = Record<string, unknown>;
const record = (v: unknown): Loose => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Loose) : {});
const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');
const count = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const isPhase = (v: unknown): v is UpdatePhase => (UPDATE_PHASES as readonly unknown[]).includes(v);
const messageOf = (e: unknown): string => text((e as { message?: unknown } | null)?.message);

/** Check facts from a host record: available only when a latest version is named. */
export function infoOf(value: unknown): UpdateInfo {
  const r = record(value);
  const latest = text(r.latestVersion);
  const base = { enabled: r.enabled === true, currentVersion: text(r.currentVersion) };
  if (!latest) return { ...base, available: false };
  const info: UpdateInfo = { ...base, available: true, latestVersion: latest };
  if (text(r.notes)) info.notes = String(r.notes);
  if (text(r.date)) info.date = text(r.date);
  return info;
}

function progressOf(r: Loose, phase: string, percentDefault: number): UpdateProgress {
  const p: UpdateProgress = {
    phase,
    percent: count(r.percent) ?? percentDefault,
    downloaded: count(r.downloaded) ?? 0,
    total: count(r.total) ?? 0,
  };
  if (text(r.error)) p.error = text(r.error);
  return p;
}

/** A snapshot from the host ("update-state" or the start sequence) replaces the view. */
export function viewFromSnapshot(snapshot: unknown): UpdateView {
  const s = record(snapshot);
  const phase = isPhase(s.phase) ? s.phase : 'idle';
  const view: UpdateView = { phase, info: infoOf(s) };
  if (phase === 'downloading' || phase === 'ready') view.progress = progressOf(s, phase, phase === 'ready' ? 100 : 0);
  if (text(s.error)) view.error = text(s.error);
  if (s.autoDownloaded === true) view.autoDownloaded = true;
  return view;
}

/** An "update-progress" event moves the phase and the bar. */
export function withProgress(view: UpdateView, event: unknown): UpdateView {
  const e = record(event);
  const phase: UpdatePhase = e.phase === 'ready' ? 'ready' : e.phase === 'error' ? 'error' : 'downloading';
  const progress = progressOf(e, text(e.phase) || phase, 0);
  const next: UpdateView = { ...view, phase, progress, error: progress.error ?? view.error };
  if (phase === 'error') next.failed = 'install';
  return next;
}

export function checking(view: UpdateView): UpdateView {
  return { ...view, phase: 'checking', error: undefined, failed: undefined };
}

/** The answer of an explicit check; `before` is the view from before the check began. */
export function checkAnswered(view: UpdateView, result: unknown, before: UpdateView): Step {
  const info = infoOf(result);
  if (!record(result).enabled) {
    return {
      view: { ...view, phase: 'idle', info, progress: undefined },
      notice: { text: '开发预览版未启用自动更新，正式签名安装包支持一键在线更新', tone: 'info' },
    };
  }
  if (info.available) {
    const readyFor = (v: UpdateView) => v.phase === 'ready' && v.info?.latestVersion === info.latestVersion;
    return {
      view: readyFor(before) || readyFor(view) ? { ...view, phase: 'ready', info } : { ...view, phase: 'available', info, progress: undefined },
      notice: { text: `发现新版本 v${info.latestVersion}，可在设置中立即更新`, tone: 'info' },
    };
  }
  return {
    view: { ...view, phase: 'latest', info, progress: undefined },
    notice: { text: `当前已是最新版本 v${info.currentVersion}`, tone: 'success' },
  };
}

export function checkFailed(view: UpdateView, error: unknown): Step {
  const message = messageOf(error) || '检查更新失败';
  return {
    view: { ...view, phase: 'error', error: message, failed: 'check' },
    notice: { text: `检查更新失败：${message}`, tone: 'error' },
  };
}

export function installing(view: UpdateView): UpdateView {
  return { ...view, phase: 'downloading', error: undefined, failed: undefined, progress: { phase: 'downloading', percent: 0, downloaded: 0, total: 0 } };
}

export function installDone(view: UpdateView): Step {
  const progress: UpdateProgress = { ...(view.progress ?? { downloaded: 0, total: 0 }), phase: 'ready', percent: 100 };
  return {
    view: { ...view, phase: 'ready', progress },
    notice: { text: '新版本下载并校验完成，点击重启即可生效', tone: 'success' },
  };
}

export function installFailed(view: UpdateView, error: unknown): Step {
  const message = messageOf(error) || '下载更新失败';
  return {
    view: { ...view, phase: 'error', error: message, failed: 'install' },
    notice: { text: `安装更新失败：${message}`, tone: 'error' },
  };
}

/** After the host stored `version` as skipped: an offer of that version goes away, a ready update stays. */
export function skipped(view: UpdateView, version: string): UpdateView {
  if (view.phase === 'ready' || view.info?.latestVersion !== version) return view;
  return { ...view, phase: 'idle', info: { ...view.info, available: false } };
}

export interface Pill {
  phase: 'ready' | 'available' | 'downloading';
  latest: string;
  /** What a dismissal of this face remembers. */
  key: string;
}

/** The header pill, or null when nothing is worth showing or this face was dismissed. */
export function pillOf(view: UpdateView, dismissedKey: string): Pill | null {
  const latest = view.info?.latestVersion;
  if (!latest || (view.phase !== 'ready' && view.phase !== 'available' && view.phase !== 'downloading')) return null;
  const key = `${view.phase}:${latest}`;
  return key === dismissedKey ? null : { phase: view.phase, latest, key };
}

/** Whether the about tab and the gear carry the "new version" dot. */
export const hasUpdate = (view: UpdateView): boolean => view.phase === 'available' || view.phase === 'ready';

/** Width of a progress bar in percent: a sliver stays visible at the start. */
export const barWidth = (percent: number | undefined, least: number): number =>
  Math.min(100, Math.max(least, Number(percent) || 0));
