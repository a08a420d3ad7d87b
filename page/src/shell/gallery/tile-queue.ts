// One queue for every thumbnail on the page (gallery tiles, theme swatches). Jobs run one after another, each in a
// task of its own at background priority: input and frames go first, so typing never waits
// for more than one tile. Not idle callbacks: a page that is drawing rarely has idle time, and
// each tile then waited out the callback's time limit, longer than its own drawing.
// While the preview is being drawn and encoded the queue holds, so thumbnails never delay
// the preview by more than one job.

export interface TileJob {
  /** True when the tile was replaced or its inputs changed since the job was queued. */
  stale(): boolean;
  run(): void;
}

export type WaitTurn = () => Promise<void>;

interface TaskScheduler {
  postTask(run: () => void, options: { priority: 'background' }): Promise<unknown>;
}

/** Resolves in a later task, after the input and rendering work that is waiting now. */
export const waitTurn: WaitTurn = () =>
  new Promise((resolve) => {
    const scheduler = (globalThis as { scheduler?: TaskScheduler }).scheduler;
    if (typeof scheduler?.postTask === 'function') void scheduler.postTask(resolve, { priority: 'background' });
    else setTimeout(resolve, 0);
  });

export function createTileQueue(waitTurn: WaitTurn) {
  const jobs: TileJob[] = [];
  let running = false;
  let holds = 0;
  let released: (() => void)[] = [];
  const unheld = () => (holds === 0 ? Promise.resolve() : new Promise<void>((resolve) => released.push(resolve)));

  async function drain() {
    running = true;
    for (let job = jobs.shift(); job; job = jobs.shift()) {
      await unheld();
      await waitTurn();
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

export const tileQueue = createTileQueue(waitTurn);
