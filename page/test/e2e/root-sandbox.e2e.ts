// Started as root without QTWEBENGINE_DISABLE_SANDBOX, the web engine refuses to run: the
// real program says why in one line and ends with a failure status instead of ending silently.
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { needDisplay, pavuBin, tempHome, waitFor } from './host-process';

const LINE = "the web engine's sandbox does not run as root: run Pavu as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1";

/** Every shown window of the process. */
function shownWindows(pid: number): string[] {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.'], { encoding: 'utf8' }).split('\n').filter(Boolean);
  } catch {
    return []; // none
  }
}

describe.skipIf(process.getuid?.() !== 0)('as root without QTWEBENGINE_DISABLE_SANDBOX', () => {
  let home: ReturnType<typeof tempHome>;
  beforeEach(() => {
    needDisplay();
    home = tempHome();
  });
  afterEach(() => home.remove());

  /** Runs the program; with `closeWindows`, the names of the windows it showed, each sent Esc until it ends. */
  async function run(args: string[], closeWindows = false): Promise<{ code: number | null; stdout: string; stderr: string; windows: string[] }> {
    const env: NodeJS.ProcessEnv = { ...process.env, PAVU_HOME: join(home.dir, 'app') };
    delete env.QTWEBENGINE_DISABLE_SANDBOX;
    delete env.QTWEBENGINE_CHROMIUM_FLAGS;
    const proc = spawn(pavuBin, args, { cwd: home.dir, env, stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    proc.stdout.on('data', (d) => (stdout += d));
    proc.stderr.on('data', (d) => (stderr += d));
    proc.stdin.end('# 标题\n\n正文\n');
    const closed = new Promise<number | null>((ok, fail) => {
      proc.once('error', fail);
      proc.once('close', ok);
    });
    const windows = new Set<string>();
    if (closeWindows) {
      await waitFor('the program to end', () => {
        if (proc.exitCode !== null || proc.signalCode !== null) return true;
        for (const w of shownWindows(proc.pid!)) {
          try {
            windows.add(execFileSync('xdotool', ['getwindowname', w], { encoding: 'utf8', stdio: 'pipe' }).trim());
            execFileSync('xdotool', ['key', '--window', w, 'Escape'], { stdio: 'pipe' });
          } catch {
            // gone in the meantime
          }
        }
        return false;
      }, 30_000).finally(() => proc.kill('SIGKILL'));
    }
    const timer = setTimeout(() => proc.kill('SIGKILL'), 30_000);
    const code = await closed;
    clearTimeout(timer);
    return { code, stdout, stderr, windows: [...windows] };
  }

  it.each([
    [['render', '-', '--out', 'out'], `pavu render: ${LINE}`],
    [['mcp'], `pavu mcp: ${LINE}`],
  ])('pavu %j says so in one line and fails', async (args, line) => {
    expect(await run(args)).toEqual({ code: 1, stdout: '', stderr: `${line}\n`, windows: [] });
  });

  it('the studio says so on standard error and in its start-failure box', async () => {
    const out = await run([], true);
    expect(out.code).toBe(1);
    expect(out.stderr.split('\n')).toContain(`Pavu cannot start: ${LINE}`);
    expect(out.windows).toEqual(['Pavu']);
  });
});
