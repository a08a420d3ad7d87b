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

const onHost = (path: string): Saved => ({ name: baseName(path), downloaded: false, reveal: () => void revealOnHost(path) });

const hostFailure = (write: Promise<unknown>): Promise<string | undefined> =>
  write.then(
    () => undefined,
    (e) => (e as Error)?.message || '未知错误',
  );

/**
 * One image (or PDF); null when the person cancelled the host's save dialog. Beside the desktop
 * it goes to `destination` when that was chosen beforehand.
 */
export async function saveImageFile(
  file: ImageFile,
  type: string,
  alsoOnHost: boolean,
  destination?: string,
  browser: BrowserSide = browserSide,
): Promise<Saved | null> {
  if (!inBrowserMode()) {
    const path = await bridge.saveImage(file.name, file.bytes, destination);
    return path === null ? null : onHost(path);
  }
  browser.download(file.name, file.bytes, type);
  const hostError = alsoOnHost ? await hostFailure(bridge.saveImage(file.name, file.bytes)) : undefined;
  return { name: file.name, downloaded: true, hostError };
}

/**
 * Where the host will put a deck's new folder, asked before the cards are drawn: the folder the
 * person chose, null when they cancelled. Nothing is asked (undefined) when the host saves into
 * its export folder directly, nor in browser mode, where the deck is a download.
 */
export async function pickFolderDestination(folder: string, count: number, direct: boolean): Promise<string | null | undefined> {
  if (inBrowserMode() || direct) return undefined;
  return bridge.pickDeckFolder(folder, count);
}

/**
 * Where the host will save a file that takes a while to make, asked before it is made: the
 * file the person chose, null when they cancelled. Nothing is asked (undefined) when the host
 * saves into its export folder directly, nor in browser mode, where the file is a download.
 */
export async function pickFileDestination(name: string, direct: boolean): Promise<string | null | undefined> {
  if (inBrowserMode() || direct) return undefined;
  return bridge.pickSaveFile(name);
}

/** A deck whose images are handed over one at a time, in deck order, as they are ready. */
export interface ImageFolder {
  add(file: ImageFile): Promise<void>;
  /** The folder, whole. */
  finish(): Promise<Saved>;
  /** Nothing of the deck stays. */
  cancel(): void;
}

/**
 * A deck: a new folder that the host writes card by card (inside `destination` when one was
 * chosen, else in its export folder), or one ZIP of the same files named after that folder
 * (with the host's copy sent card by card as well).
 */
export function startImageFolder(folder: string, alsoOnHost: boolean, destination?: string, browser: BrowserSide = browserSide): ImageFolder {
  const toBrowser = inBrowserMode();
  const host = !toBrowser || alsoOnHost ? bridge.folderUpload(folder, destination) : null;
  const files: ImageFile[] = [];
  // In browser mode the download never waits for the host: its first failure is told afterwards.
  let hostWrites: Promise<unknown> = Promise.resolve();
  return {
    add(file) {
      const index = files.push(file) - 1;
      if (!host) return Promise.resolve();
      const sent = host.add(index, file.name, file.bytes);
      if (!toBrowser) return sent;
      hostWrites = hostWrites.then(() => sent);
      hostWrites.catch(() => undefined); // told by finish
      return sent.catch(() => undefined);
    },
    async finish() {
      if (!toBrowser) return onHost(await host!.finish());
      const name = `${folder}.zip`;
      browser.download(name, storedZip(files), 'application/zip');
      const hostError = host ? await hostFailure(hostWrites.then(() => host.finish())) : undefined;
      if (hostError) host?.cancel();
      return { name, downloaded: true, hostError };
    },
    cancel: () => host?.cancel(),
  };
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
