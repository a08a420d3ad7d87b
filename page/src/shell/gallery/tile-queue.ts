// One queue for every gallery thumbnail on the page. Jobs run one after another, each
// after the web view reports idle time, so typing and the preview never wait long.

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

  async function drain() {
    running = true;
    for (let job = jobs.shift(); job; job = jobs.shift()) {
      await waitIdle();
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
  };
}

export const tileQueue = createTileQueue(waitForIdle);
