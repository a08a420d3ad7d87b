// One folder for the whole end-to-end run: each test page (the studio, the harnesses) is
// built into it by its first user and shared by the files after it.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

export default async function setup() {
  const dir = await mkdtemp(path.join(tmpdir(), 'pavu-e2e-builds-'));
  process.env.PAVU_E2E_BUILDS = dir;
  return () => rm(dir, { recursive: true, force: true });
}
