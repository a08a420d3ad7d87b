// Code that the first card does not need: loaded when first shown, or all of it in idle time
// once the first card is on screen.
import { lazy, type ComponentType } from 'react';

const loaders: (() => Promise<unknown>)[] = [];

/** A component whose code loads on demand: `load` fetches it (once), `View` renders it. */
export function onDemand<P extends object>(load: () => Promise<ComponentType<P>>) {
  let loading: Promise<ComponentType<P>> | null = null;
  const once = () =>
    (loading ??= load().catch((e: unknown) => {
      loading = null;
      throw e;
    }));
  loaders.push(once);
  return { load: once, View: lazy(() => once().then((View) => ({ default: View }))) };
}

/** Fetches every on-demand component's code in idle time; `loaded` hears of each one that arrives. */
export function prefetchOnDemand(loaded?: (load: () => Promise<unknown>) => void): () => void {
  let alive = true;
  const start = () => {
    for (const load of loaders) {
      void load().then(
        () => alive && loaded?.(load),
        () => undefined, // tried again when it is opened
      );
    }
  };
  const handle = typeof window.requestIdleCallback === 'function' ? window.requestIdleCallback(start, { timeout: 2000 }) : window.setTimeout(start, 200);
  return () => {
    alive = false;
    if (typeof window.cancelIdleCallback === 'function') window.cancelIdleCallback(handle);
    else window.clearTimeout(handle);
  };
}
