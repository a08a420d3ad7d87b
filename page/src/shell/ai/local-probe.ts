// Whether each local model service answers: a running Ollama lists its models at once,
// one that is not running refuses the connection. Both are known within about a second.
import { localServices, type AIProviderConfig, type KeyState } from '../../ai/engines';
import { bridge } from '../host/bridge';

export const PROBE_LIMIT_MS = 1200;

async function answers(record: AIProviderConfig): Promise<boolean> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PROBE_LIMIT_MS);
  try {
    await bridge.listProviderModels(record, abort.signal);
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/** Probes every local service of the table with an address, all at once. */
export async function probeLocalServices(table: AIProviderConfig[]): Promise<KeyState> {
  const records = localServices(table);
  const results = await Promise.all(records.map(async (r) => [r.id, await answers(r)] as const));
  return Object.fromEntries(results);
}
