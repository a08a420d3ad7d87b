// What the browser itself does with a finished image: a download, or its own clipboard.

/** The clipboard did not take the image; `message` says why, for the person. */
export class ClipboardRefused extends Error {}

export const NO_IMAGE_CLIPBOARD = '此浏览器不支持网页写入图片到剪贴板，请改用下载';
export const CLIPBOARD_DENIED = '浏览器拒绝了剪贴板写入，请允许本页使用剪贴板，或改用下载';

export interface BrowserSide {
  download(name: string, bytes: Uint8Array, type: string): void;
  /** Fails with `ClipboardRefused` when the browser refuses, with the encoding's error when that fails. */
  copyPng(png: Promise<Uint8Array>): Promise<void>;
}

function download(name: string, bytes: Uint8Array, type: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  // the download has taken the bytes by then; a late revoke only frees memory
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

async function copyPng(png: Promise<Uint8Array>): Promise<void> {
  if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) {
    await png;
    throw new ClipboardRefused(NO_IMAGE_CLIPBOARD);
  }
  // The item takes a promise, so the write starts inside the click that asked for it
  // (some browsers allow clipboard writes only there) while the image is still encoding.
  const blob = png.then((bytes) => new Blob([bytes as BlobPart], { type: 'image/png' }));
  blob.catch(() => {});
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
  } catch (e) {
    await png; // an encoding failure is reported as itself
    const name = (e as Error)?.name;
    throw new ClipboardRefused(name === 'NotAllowedError' || name === 'SecurityError' ? CLIPBOARD_DENIED : (e as Error)?.message || CLIPBOARD_DENIED);
  }
}

export const browserSide: BrowserSide = { download, copyPng };
