// `pavu mcp`'s page: one page serves every request of a conversation, one at a time, in the
// order the host hands them over.
import { bytesToBase64 } from '../../engine/base64';
import { call } from '../host/bridge';
import { availableFonts, renderDeck } from './deck-run';
import { JobError, readJob } from './render-job';
import { describeRecipe, listStyles } from './styles';

const PREVIEW_WIDTH = 360;

interface SessionRequest {
  id: number;
  tool: string;
  args: Record<string, unknown>;
}

function readRequest(value: unknown): SessionRequest {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const args = typeof v.args === 'object' && v.args !== null ? (v.args as Record<string, unknown>) : {};
  return { id: typeof v.id === 'number' ? v.id : -1, tool: typeof v.tool === 'string' ? v.tool : '', args };
}

/** A small JPEG of a card, for the agent to look at. */
async function previewOf(bytes: Uint8Array): Promise<{ mimeType: string; data: string }> {
  const bitmap = await createImageBitmap(new Blob([bytes as BlobPart]));
  const width = Math.min(PREVIEW_WIDTH, bitmap.width);
  const height = Math.max(1, Math.round((bitmap.height * width) / bitmap.width));
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d')!;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.85 });
  return { mimeType: 'image/jpeg', data: bytesToBase64(new Uint8Array(await blob.arrayBuffer())) };
}

async function answer(request: SessionRequest): Promise<void> {
  const job = request.id;
  if (request.tool === 'list_styles') {
    await call('RenderAnswer', [{ job, result: await listStyles(await availableFonts()) }]);
  } else if (request.tool === 'describe_recipe') {
    const code = typeof request.args.code === 'string' ? request.args.code : '';
    await call('RenderAnswer', [{ job, result: describeRecipe(code, await availableFonts()) }]);
  } else {
    let preview: Promise<{ mimeType: string; data: string } | null> | null = null;
    const folder = await renderDeck(readJob(request.args), {
      warn: (message) => call<void>('RenderWarning', [message, job]),
      card: (record, image) => {
        preview ??= previewOf(image.bytes).catch(() => null);
        return call<void>('RenderCard', [{ ...record, job }]);
      },
    });
    await call('RenderFinish', [{ job, folder, preview: await preview }]);
  }
}

export async function serveSession(): Promise<void> {
  for (;;) {
    let request: SessionRequest;
    try {
      request = readRequest(await call('RenderJob'));
    } catch {
      return; // the host is going away
    }
    await answer(request).catch((e: unknown) => {
      const message = e instanceof Error ? e.message : String(e);
      return call('RenderFail', [{ job: request.id, status: e instanceof JobError ? 2 : 1, message }]).catch(() => undefined);
    });
  }
}
