// A studio hidden to the tray for a while keeps only what it cannot draw again: the card on
// screen and the gallery's thumbnails are given back and redrawn when the window returns.
import { useEffect, useState } from 'react';

export const RELEASE_AFTER_MS = 10_000;

/** True once the page has been hidden for `RELEASE_AFTER_MS`, false as soon as it is seen again. */
export function useHiddenAWhile(): boolean {
  const [away, setAway] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = () => {
      clearTimeout(timer);
      if (document.visibilityState === 'hidden') timer = setTimeout(() => setAway(true), RELEASE_AFTER_MS);
      else setAway(false);
    };
    check();
    document.addEventListener('visibilitychange', check);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', check);
    };
  }, []);
  return away;
}
