// Small pieces shared by the AI settings views.
import { Loader2 } from 'lucide-react';
import { bridge } from '../../host/bridge';
import { toast } from '../../frame/toast';
import { ErrorText } from '../ErrorText';

export interface ResultMessage {
  text: string;
  ok: boolean;
}

export const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

export function ResultLine({ message }: { message: ResultMessage | null }) {
  if (!message) return null;
  return (
    <p className={`ai-result ${message.ok ? 'ok' : 'fail'}`} role="status" data-testid="ai-result">
      {message.ok ? message.text : <ErrorText message={message.text} />}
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
    <button type="button" className="link" onClick={() => void bridge.openExternal(url).catch((e) => toast.show(errorText(e) || '无法打开链接', 'error'))}>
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
