// Where finished images go. Beside the desktop the host writes them and can show them in
// the file manager. In browser mode the person at the browser gets downloads and the
// browser's clipboard; the host still writes into its export folder when direct saving is on.
import { bridge, inBrowserMode } from '../host/bridge';
import { baseName } from './encode';
import { toast } from '../frame/toast';
import { browserSide, ClipboardRefused, type BrowserSide } from './browser-side';
import { storedZip } from './zip';

export const REVEAL_LABEL = '在访达中显示';

export interface Saved {
  /** The written file or folder's name, or the download's. */
  name: string;
  /** Browser mode: the person got a download. */
  downloaded: boolean;
  /** Shows the written file or folder in the host's file manager. */
  reveal?: () => void;
  /** The host's failure to write its copy into the export folder, after the download. */
  hostError?: string;
}

export interface ImageFile {
  name: string;
  bytes: Uint8Array;
}

const revealOnHost = (path: string) =>
  bridge.reveal(path).catch((e) => toast.show(`无法在文件管理器中显示：${(e as Error)?.message || path}`, 'error'));

const onHost = (path: string | null): Saved | null =>
  path ? { name: baseName(path), downloaded: false, reveal: () => void revealOnHost(path) } : null;

const hostFailure = (write: Promise<unknown>): Promise<string | undefined> =>
  write.then(
    () => undefined,
    (e) => (e as Error)?.message || '未知错误',
  );

/** One image; null when the person cancelled the host's save dialog. */
export async function saveImageFile(file: ImageFile, type: string, alsoOnHost: boolean, browser: BrowserSide = browserSide): Promise<Saved | null> {
  if (!inBrowserMode()) return onHost(await bridge.saveImage(file.name, file.bytes));
  browser.download(file.name, file.bytes, type);
  const hostError = alsoOnHost ? await hostFailure(bridge.saveImage(file.name, file.bytes)) : undefined;
  return { name: file.name, downloaded: true, hostError };
}

/**
 * Where the host will put a deck's new folder, asked before the cards are drawn: the folder the
 * person chose (or the export folder when the host saves there directly), null when they
 * cancelled. In browser mode the deck is a download and nothing is asked (undefined).
 */
export async function pickFolderDestination(folder: string, count: number, direct: boolean): Promise<string | null | undefined> {
  if (inBrowserMode() || direct) return undefined;
  return bridge.pickDeckFolder(folder, count);
}

/** A deck: a new folder on the host (inside `destination` when one was chosen), or one ZIP of the same files named after that folder. */
export async function saveImageFolder(
  folder: string,
  files: ImageFile[],
  alsoOnHost: boolean,
  destination?: string,
  browser: BrowserSide = browserSide,
): Promise<Saved | null> {
  if (!inBrowserMode()) return onHost(await bridge.saveFolder(folder, files, destination));
  const name = `${folder}.zip`;
  browser.download(name, storedZip(files), 'application/zip');
  const hostError = alsoOnHost ? await hostFailure(bridge.saveFolder(folder, files)) : undefined;
  return { name, downloaded: true, hostError };
}

/** Fails with `ClipboardRefused` when the clipboard does not take the image. */
export async function copyPng(png: Promise<Uint8Array>, browser: BrowserSide = browserSide): Promise<void> {
  if (inBrowserMode()) return browser.copyPng(png);
  const bytes = await png;
  try {
    await bridge.copyImage(bytes);
  } catch (e) {
    throw new ClipboardRefused((e as Error)?.message || '');
  }
}

/** The success toast, with the file manager beside the desktop; a failed host copy turns it into an error. */
export function announceSaved(saved: Saved, text: string): void {
  if (saved.hostError) toast.show(`${text}；写入默认导出目录失败：${saved.hostError}`, 'error');
  else toast.show(text, 'success', saved.reveal && { label: REVEAL_LABEL, run: saved.reveal });
}
