// A private D-Bus session with GNOME Keyring's Secret Service, so that API keys land in
// a real credential store that the test can read back and that ends with it.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './host-process';

export interface SecretService {
  /** What the host's children need to reach the store. */
  env: Record<string, string>;
  /** The stored secret under this name, or null. */
  lookup(name: string): string | null;
  stop(): void;
}

export async function startSecretService(dir: string): Promise<SecretService> {
  const run = join(dir, 'run');
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const env: Record<string, string> = {
    HOME: dir,
    XDG_RUNTIME_DIR: run,
    XDG_DATA_HOME: join(dir, '.local/share'),
    XDG_CONFIG_HOME: join(dir, '.config'),
  };
  const [address, pid] = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], { encoding: 'utf8' })
    .trim()
    .split('\n');
  env.DBUS_SESSION_BUS_ADDRESS = address.trim();
  const busPid = Number(pid);
  const all = { ...process.env, ...env };
  // The keyring reads its (empty) login password from standard input.
  const keyring: ChildProcess = spawn('gnome-keyring-daemon', ['--unlock', '--components=secrets', '--foreground'], {
    env: all,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  keyring.stdin!.end('\n');
  const stop = () => {
    keyring.kill('SIGTERM');
    try {
      process.kill(busPid, 'SIGTERM');
    } catch {
      // already gone
    }
  };
  try {
    await waitFor('the Secret Service on the private bus', () =>
      execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], {
        env: all,
        encoding: 'utf8',
      }).includes('boolean true'),
    );
  } catch (e) {
    stop();
    throw e;
  }
  return {
    env,
    lookup(name) {
      try {
        return execFileSync('secret-tool', ['lookup', 'application', 'ai.verasi.pavu', 'name', name], { env: all, encoding: 'utf8' });
      } catch {
        return null; // secret-tool exits 1 when nothing is stored
      }
    },
    stop,
  };
}
