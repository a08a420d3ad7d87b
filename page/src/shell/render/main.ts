// The page `pavu render` and `pavu mcp` load in an off-screen web view. For `pavu render` it
// takes the one job from the host and hands each image back; with `?session` it serves the
// host's requests one after another for as long as it lives.
import { call } from '../host/bridge';
import { renderDeck } from './deck-run';
import { JobError, readJob } from './render-job';
import { serveSession } from './session';

async function run(): Promise<void> {
  const job = readJob(await call('RenderJob'));
  const folder = await renderDeck(job, {
    warn: (message) => call<void>('RenderWarning', [message]),
    card: (record) => call<void>('RenderCard', [record]),
    // keeps the host's stall watch quiet while a PDF's cards are drawn
    progress: () => void call('RenderProgress').catch(() => undefined),
  });
  await call('RenderFinish', [{ folder }]);
}

if (new URLSearchParams(location.search).has('session')) {
  void serveSession();
} else {
  run().catch((e: unknown) => {
    const message = e instanceof Error ? e.message : String(e);
    void call('RenderFail', [{ status: e instanceof JobError ? 2 : 1, message }]);
  });
}
