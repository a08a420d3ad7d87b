// Small pieces shared by the AI settings views.
import { Loader2 } from 'lucide-react';
import { bridge } from '../../host/bridge';

export interface ResultMessage {
  text: string;
  ok: boolean;
}

export const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

export function ResultLine({ message }: { message: ResultMessage | null }) {
  if (!message) return null;
  return (
    <p className={`ai-result ${message.ok ? 'ok' : 'fail'}`} role="status" data-testid="ai-result">
      {message.text}
    </p>
  );
}

export function Busy({ on, children }: { on: boolean; children: React.ReactNode }) {
  return (
    <>
      {on && <Loader2 size={13} className="spin" />}
      {children}
    </>
  );
}

export function ExternalLink({ url, children }: { url: string; children: React.ReactNode }) {
  return (
    <button type="button" className="link" onClick={() => void bridge.openExternal(url)}>
      {children}
    </button>
  );
}

export function DefaultButton({ current, onSet }: { current: boolean; onSet: () => void }) {
  return (
    <button className="btn btn-soft sm" disabled={current} onClick={onSet}>
      {current ? '当前默认' : '设为默认'}
    </button>
  );
}
