// Records that cross between the page and the host, with the host's JSON keys.

export type { AIProviderConfig } from '../../ai/presets';

export interface Settings {
  shortcut: string;
  dockMode: string;
  activeProvider?: string;
  activeModel?: string;
  modelChosen?: boolean;
  autoPicked?: string;
  /** Saved provider records by id, as stored: read them through the engine table. */
  providers: Record<string, unknown>;
  proxy?: string;
  autoCheckUpdate?: boolean;
  autoDownloadUpdate?: boolean;
  skippedVersion?: string;
  lastSeenVersion?: string;
  exportDir?: string;
  autoSaveToDefault?: boolean;
  autoRevealExport?: boolean;
  /** Minutes hidden before the studio's page is discarded; 0: never. Missing: 5. */
  discardAfterMinutes?: number;
}

export interface AppInfo {
  version: string;
  openAtLogin: boolean;
  updaterEnabled: boolean;
  platform: string;
  defaultExportDir: string;
  /** Set by the build; absent when it names none. */
  downloadPage?: string;
  makerLinks?: { label: string; url: string }[];
}

export interface Source {
  app?: string;
  bundleId?: string;
  title?: string;
  url?: string;
}

export interface Capture {
  text?: string;
  html?: string;
  source?: Source;
}

export interface Delivery {
  seq?: number;
  capture?: Capture;
  notice?: string;
}

export interface Status {
  shortcut: string;
  shortcutError: string;
  trusted: boolean;
}

export interface UpdateSnapshot {
  enabled?: boolean;
  phase?: string;
  currentVersion?: string;
  latestVersion?: string;
  [key: string]: unknown;
}
