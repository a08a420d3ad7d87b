// The page's side of the host contract: one operation per Studio method, each with the
// value it falls back to when the host is missing or fails.
import { bytesToBase64 } from '../../engine/base64';
import type { AIProviderConfig, AppInfo, Delivery, Settings, Status, UpdateSnapshot } from './host-types';
import { guessedHostPlatform } from '../frame/platform';

export interface PavuRuntime {
  call(method: string, args: unknown[], options?: { signal?: AbortSignal }): Promise<unknown>;
  on(event: string, handler: (payload: unknown) => void): () => void;
  /** Set by the runtime that browser mode serves: the person is at a browser, not beside the host. */
  readonly browser?: boolean;
  /** The studio window's runtime: the page has restored its session and drawn its card. */
  ready?(): Promise<boolean>;
  /** The studio window's wait, hidden, before the page gives back its pixels; 0: the page's own. */
  readonly hiddenReleaseMs?: number;
}

export const FALLBACK_VERSION = '0.5.1';
export const DEFAULT_SHORTCUT = 'Alt+CmdOrCtrl+P';

function runtime(): PavuRuntime | undefined {
  return (globalThis as { pavuRuntime?: PavuRuntime }).pavuRuntime;
}

export function call<T = unknown>(method: string, args: unknown[] = [], signal?: AbortSignal): Promise<T> {
  const rt = runtime();
  if (!rt) {
    return Promise.reject(new Error(`找不到宿主运行时（${method}）：页面是否运行在 Pavu 工作室窗口中？`));
  }
  return rt.call(`Studio.${method}`, args, signal ? { signal } : undefined) as Promise<T>;
}

export const hiddenReleaseMs = (): number => {
  const ms = runtime()?.hiddenReleaseMs;
  return typeof ms === 'number' && Number.isFinite(ms) && ms > 0 ? ms : 0;
};

/** Browser mode: the host runs elsewhere, without a desktop the person sees. */
export const inBrowserMode = (): boolean => runtime()?.browser === true;

const noop = () => {};

/**
 * Tells the window that the live page can be shown and may receive what the host held back
 * for it; answers whether the page came back after its renderer ended unexpectedly.
 */
export async function pageReady(): Promise<boolean> {
  const rt = runtime();
  return typeof rt?.ready === 'function' && (await rt.ready()) === true;
}

/** Subscribes to a host event; without a host the handle does nothing. */
export function subscribe(event: string, handler: (payload: unknown) => void): () => void {
  try {
    const rt = runtime();
    if (!rt) return noop;
    const off = rt.on(event, handler);
    return typeof off === 'function' ? off : noop;
  } catch {
    return noop;
  }
}

export const fallbackSettings = (): Settings => ({
  shortcut: DEFAULT_SHORTCUT,
  dockMode: 'auto',
  autoCheckUpdate: true,
  autoDownloadUpdate: true,
  skippedVersion: '',
  lastSeenVersion: '',
  providers: {},
  exportDir: '',
  autoSaveToDefault: false,
  autoRevealExport: false,
});

export const fallbackAppInfo = (): AppInfo => ({
  version: FALLBACK_VERSION,
  openAtLogin: false,
  updaterEnabled: false,
  platform: guessedHostPlatform(),
  defaultExportDir: '',
});

export const fallbackUpdateStatus = (): UpdateSnapshot => ({ enabled: false, phase: 'idle', currentVersion: FALLBACK_VERSION });

const orElse = <T>(p: Promise<T>, fallback: () => T): Promise<T> => p.catch(() => fallback());
const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/** Images are megabytes: the browser's own Base64 writer is many times faster than a script's. */
async function toBase64(bytes: Uint8Array | ArrayBuffer): Promise<string> {
  if (typeof FileReader === 'undefined') return bytesToBase64(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  const url = await new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error('cannot read the image'));
    reader.readAsDataURL(new Blob([bytes as BlobPart]));
  });
  return url.slice(url.indexOf(',') + 1);
}

export interface FolderUpload {
  add(index: number, name: string, bytes: Uint8Array): Promise<void>;
  /** The path of the folder, whole. */
  finish(): Promise<string>;
  /** Nothing of the folder stays on the host. */
  cancel(): void;
}

/** An empty path answers "the user cancelled". */
const pathOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

function storeSettings(settings: Settings): Promise<Settings> {
  return call<Settings>('SaveSettings', [settings]).then((s) => (isObject(s) ? (s as Settings) : settings));
}

export const bridge = {
  /** With `onProgress`, the answer so far arrives while it grows (the host's `ai-progress` events). */
  aiComplete: (request: Record<string, unknown>, signal?: AbortSignal, onProgress?: (textSoFar: string) => void) => {
    if (!onProgress) return call('AIComplete', [request], signal);
    const progressId = `ai-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
    const off = subscribe('ai-progress', (p) => {
      if (isObject(p) && p.id === progressId && typeof p.text === 'string') onProgress(p.text);
    });
    return call('AIComplete', [{ ...request, progressId }], signal).finally(off);
  },
  aiTest: (config: AIProviderConfig, signal?: AbortSignal) => call('AITest', [config], signal),
  appInfo: () =>
    orElse(
      call<AppInfo>('AppInfo').then((info) => (isObject(info) ? { ...fallbackAppInfo(), ...info } : fallbackAppInfo())),
      fallbackAppInfo,
    ),
  checkUpdate: () => call('CheckUpdate'),
  chooseExportDir: () => call<string>('ChooseExportDir').then(pathOrNull),
  copyImage: async (bytes: Uint8Array | ArrayBuffer) => call<void>('CopyImage', [await toBase64(bytes)]),
  detectAgents: () => orElse(call<unknown[]>('DetectAgents').then((l) => (Array.isArray(l) ? l : [])), () => []),
  /** The stored record; null when the host did not answer it, so that nothing is saved over a record never read. */
  getSettings: () =>
    call<Settings>('GetSettings').then(
      (s) => (isObject(s) ? { ...fallbackSettings(), ...s } : null),
      () => null,
    ),
  getUpdateStatus: () =>
    orElse(call<UpdateSnapshot>('GetUpdateStatus').then((s) => (isObject(s) ? s : fallbackUpdateStatus())), fallbackUpdateStatus),
  grantAccess: () => call<boolean>('GrantAccess'),
  hasAPIKey: (provider: string) => call<boolean>('HasAPIKey', [provider]),
  hasAPIKeys: (providers: string[]) =>
    orElse(
      call<Record<string, boolean>>('HasAPIKeys', [providers]).then((m) => (isObject(m) ? (m as Record<string, boolean>) : {})),
      () => ({}),
    ),
  /** Which keys come from environment variables, by the variable's name. */
  apiKeySources: (providers: string[]) =>
    orElse(
      call<Record<string, string>>('APIKeySources', [providers]).then((m) =>
        isObject(m) ? Object.fromEntries(Object.entries(m).filter((e): e is [string, string] => typeof e[1] === 'string')) : {},
      ),
      () => ({}),
    ),
  hideWindow: () => call('HideWindow').catch(noop),
  installUpdate: () => call('InstallUpdate'),
  listProviderModels: (config: AIProviderConfig, signal?: AbortSignal) => call<string[]>('ListProviderModels', [config], signal),
  /**
   * In browser mode the person is at this browser: links open here, not on the host's
   * desktop. Beside the desktop a failure of the system browser reaches the caller.
   */
  openExternal: (url: string): Promise<void> => {
    if (inBrowserMode()) return Promise.resolve(void window.open(url, '_blank', 'noopener,noreferrer'));
    return call('OpenExternal', [url]).then(() => undefined);
  },
  openFolder: (path: string | null) => call('OpenFolder', [path ?? '']),
  relaunchApp: () => call('RelaunchApp').catch(noop),
  /** Fails when the file manager cannot show the path. */
  reveal: (path: string) => call('Reveal', [path]).then(() => undefined),
  /** The folder a deck's new folder will go into, asked with the host's folder dialog; null when cancelled. */
  pickDeckFolder: (name: string, count: number) => call<string>('PickDeckFolder', [name, count]).then(pathOrNull),
  /**
   * A new folder on the host whose images are sent one at a time, in order, as they are
   * ready; it appears whole on `finish`. It goes into `destination`, chosen beforehand, or
   * without one into the host's export folder.
   */
  folderUpload: (name: string, destination?: string): FolderUpload => {
    const id = call<string>('SaveFolderBegin', destination ? [name, destination] : [name]);
    id.catch(noop); // reported by the call that needs it
    return {
      add: async (index, fileName, bytes) => void (await call('SaveFolderAdd', [await id, index, fileName, await toBase64(bytes)])),
      finish: async () => call<string>('SaveFolderFinish', [await id]),
      cancel: () => void id.then((i) => call('SaveFolderCancel', [i])).catch(noop),
    };
  },
  /** The file a PDF will be saved as, asked with the host's save dialog before it is made; null when cancelled. */
  pickSaveFile: (name: string) => call<string>('PickSaveFile', [name]).then(pathOrNull),
  /** Written to `destination` when one was chosen beforehand, else where the host's dialog or export folder says. */
  saveImage: async (name: string, bytes: Uint8Array | ArrayBuffer, destination?: string) =>
    pathOrNull(await call<string>('SaveImage', destination ? [name, await toBase64(bytes), destination] : [name, await toBase64(bytes)])),
  /** Keeps the record it sent when the host fails. */
  saveSettings: (settings: Settings) => storeSettings(settings).catch(() => settings),
  /** The record the host stored, or its refusal. */
  storeSettings,
  setAPIKey: (provider: string, key: string) => call('SetAPIKey', [provider, key]),
  setOpenAtLogin: (on: boolean) => call<boolean>('SetOpenAtLogin', [on]),
  setShortcut: (accelerator: string) => call<Status>('SetShortcut', [accelerator]),
  /** Lets go of the global shortcut while a new one is recorded (true) and takes it again (false); failures change nothing. */
  pauseShortcut: (paused: boolean) => call('PauseShortcut', [paused]).then(() => undefined, () => undefined),
  skipUpdateVersion: (version: string) => call('SkipUpdateVersion', [version]),
  /** Null when the host cannot tell: no status is kept then. */
  status: () => call<Status>('Status').then((s) => (isObject(s) ? normalizeStatus(s) : null), () => null),
  take: () => call<Delivery | null>('Take').then((d) => (isObject(d) ? (d as Delivery) : null), () => null),
};

function normalizeStatus(s: Record<string, unknown>): Status {
  const shortcut = typeof s.shortcut === 'string' ? s.shortcut : '';
  return {
    shortcut,
    // The host keeps its last refused registration. While a shortcut is registered that was a
    // refused change, which left the shortcut working and was answered to whoever asked:
    // it must not read as the working shortcut being taken.
    shortcutError: shortcut === '' && typeof s.shortcutError === 'string' ? s.shortcutError : '',
    trusted: s.trusted === true,
  };
}
