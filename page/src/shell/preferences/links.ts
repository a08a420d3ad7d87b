// Addresses the preferences open in the system browser: the build names them (AppInfo's
// `downloadPage` and `makerLinks`); without them no such link is shown.
import { bridge } from '../host/bridge';
import { toast } from '../frame/toast';

export interface MakerLink {
  label: string;
  url: string;
}

export const MAKER_NAME = 'Pavu 工作室';

const isWeb = (v: unknown): v is string => typeof v === 'string' && /^https?:\/\/\S+$/i.test(v.trim());

/** The download page the build names, or ''. */
export const downloadPageOf = (info: { downloadPage?: unknown }): string => (isWeb(info.downloadPage) ? info.downloadPage.trim() : '');

/** The maker's links the build names, only web addresses with a label. */
export function makerLinksOf(info: { makerLinks?: unknown }): MakerLink[] {
  if (!Array.isArray(info.makerLinks)) return [];
  return info.makerLinks.flatMap((l: unknown) => {
    const { label, url } = (l ?? {}) as { label?: unknown; url?: unknown };
    return typeof label === 'string' && label.trim() && isWeb(url) ? [{ label: label.trim(), url: url.trim() }] : [];
  });
}

/** Opens a link; a browser that cannot be started is reported. */
export const openLink = (url: string) =>
  bridge.openExternal(url).catch((e) => toast.show((e as Error)?.message || '无法打开链接', 'error'));
