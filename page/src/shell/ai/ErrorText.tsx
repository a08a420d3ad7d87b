// A host message with its technical detail: the message as the user reads it, and the
// detail on a line of its own, selectable and copied with one click.
import { useState } from 'react';
import { Check, Copy } from 'lucide-react';

const DETAIL_MARK = '\n详情：';

/** The message without its detail line, for places with room for one sentence (toasts). */
export const withoutDetail = (message: string) => splitDetail(message).text;

export function splitDetail(message: string): { text: string; detail: string } {
  const at = message.indexOf(DETAIL_MARK);
  return at < 0 ? { text: message, detail: '' } : { text: message.slice(0, at), detail: message.slice(at + DETAIL_MARK.length) };
}

export function ErrorText({ message }: { message: string }) {
  const { text, detail } = splitDetail(message);
  const [copied, setCopied] = useState(false);
  const copy = () =>
    navigator.clipboard?.writeText(detail).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 1500);
      },
      () => undefined,
    );
  return (
    <>
      <span className="err-text">{text}</span>
      {detail && (
        <span className="err-detail" data-testid="error-detail">
          <span className="err-detail-text">详情：{detail}</span>
          <button type="button" className="err-copy" title="复制详情" aria-label="复制详情" onClick={() => void copy()}>
            {copied ? <Check size={12} /> : <Copy size={12} />}
          </button>
        </span>
      )}
    </>
  );
}
