import { useEffect, useState } from 'react';

type Runtime = { call(method: string, args: unknown[]): Promise<unknown> };

// Placeholder studio: proves the page boots and reaches the host.
export function App() {
  const [version, setVersion] = useState('');
  useEffect(() => {
    const rt = (window as unknown as { pavuRuntime?: Runtime }).pavuRuntime;
    rt?.call('Studio.AppInfo', [])
      .then((info) => setVersion(String((info as { version?: string }).version ?? '')))
      .catch(() => setVersion(''));
  }, []);
  return (
    <main style={{ font: '16px system-ui', padding: 48 }}>
      <h1>Pavu</h1>
      <p data-testid="version">{version ? `v${version}` : ''}</p>
    </main>
  );
}
