// The page facilities the font loader needs, behind one small interface so the
// loader's rules can run under fake timers without a browser.

export interface PendingLoad {
  /** Settles when the resource has loaded (rejects on failure). */
  loaded: Promise<void>;
}

export interface PendingStylesheets extends PendingLoad {
  /** Removes the links again. */
  remove(): void;
}

export interface PendingFace extends PendingLoad {
  /** Adds the loaded face to the page's font set; the result removes it again. */
  add(): () => void;
}

export interface FontPlatform {
  now(): number;
  /** Adds one anonymous cross-origin stylesheet link per URL to the document head. */
  addStylesheets(urls: string[]): PendingStylesheets;
  /** Loads a face for `family` from a CSS `src` value (url(...) or local(...)). */
  loadFace(family: string, src: string, weight: number): PendingFace;
  /** Asks the font set to load `descriptor` for `text`; answers the number of faces returned. */
  loadFaces(descriptor: string, text: string): Promise<number>;
}

function fontSet(): FontFaceSet | undefined {
  return typeof document !== 'undefined' ? document.fonts : undefined;
}

function linkLoaded(link: HTMLLinkElement): Promise<void> {
  return new Promise((resolve, reject) => {
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener('error', () => reject(new Error('无法加载字体样式')), { once: true });
  });
}

export const browserFontPlatform: FontPlatform = {
  now: () => Date.now(),

  addStylesheets(urls) {
    const links = urls.map((href) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.crossOrigin = 'anonymous';
      link.href = href;
      return link;
    });
    const loaded = Promise.all(links.map(linkLoaded)).then(() => undefined);
    for (const link of links) document.head.appendChild(link);
    return { loaded, remove: () => links.forEach((link) => link.remove()) };
  },

  loadFace(family, src, weight) {
    const face = new FontFace(family, src, { weight: String(weight), style: 'normal' });
    const loaded = face.load().then(() => undefined);
    return {
      loaded,
      add() {
        fontSet()?.add(face);
        return () => void fontSet()?.delete(face);
      },
    };
  },

  async loadFaces(descriptor, text) {
    const set = fontSet();
    if (!set) return 0;
    try {
      return (await set.load(descriptor, text)).length;
    } catch {
      return 0;
    }
  },
};
