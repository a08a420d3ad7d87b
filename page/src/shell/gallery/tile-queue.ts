// One queue for every gallery thumbnail on the page. Jobs run one after another, each
// after the web view reports idle time, so typing never waits for more than one tile.
// While the preview is being drawn and encoded (the web view encodes in idle time too)
// the queue holds, so thumbnails never delay the preview by more than one job.

export const IDLE_TIMEOUT_MS = 150;
export const NO_IDLE_DELAY_MS = 16;

export interface TileJob {
  /** True when the tile was replaced or its inputs changed since the job was queued. */
  stale(): boolean;
  run(): void;
}

export type WaitIdle = () => Promise<void>;

export const waitForIdle: WaitIdle = () =>
  new Promise((resolve) => {
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(() => resolve(), { timeout: IDLE_TIMEOUT_MS });
    else setTimeout(resolve, NO_IDLE_DELAY_MS);
  });

export function createTileQueue(waitIdle: WaitIdle) {
  const jobs: TileJob[] = [];
  let running = false;
  let holds = 0;
  let released: (() => void)[] = [];
  const unheld = () => (holds === 0 ? Promise.resolve() : new Promise<void>((resolve) => released.push(resolve)));

  async function drain() {
    running = true;
    for (let job = jobs.shift(); job; job = jobs.shift()) {
      await unheld();
      await waitIdle();
      if (holds > 0) {
        jobs.unshift(job);
        continue;
      }
      if (job.stale()) continue;
      try {
        job.run();
      } catch {
        // a failed render leaves its tile waiting; the next tile still draws
      }
    }
    running = false;
  }

  return {
    add(job: TileJob) {
      jobs.push(job);
      if (!running) void drain();
    },
    /** Keeps jobs from starting until the returned function is called (once or more). */
    hold(): () => void {
      holds++;
      let done = false;
      return () => {
        if (done) return;
        done = true;
        holds--;
        if (holds === 0) {
          const waiting = released;
          released = [];
          waiting.forEach((resolve) => resolve());
        }
      };
    },
  };
}

export const tileQueue = createTileQueue(waitForIdle);
