// A light rendering of a card's text at rest: titles, quotes, bullets and inline marks.
import type { ReactNode } from 'react';

const INLINE = /==(.+?)==|\*\*(.+?)\*\*|`(.+?)`/g;

function inline(line: string): ReactNode[] {
  const out: ReactNode[] = [];
  let at = 0;
  for (const m of line.matchAll(INLINE)) {
    if (m.index! > at) out.push(line.slice(at, m.index));
    const key = m.index;
    if (m[1] !== undefined) out.push(<mark key={key}>{m[1]}</mark>);
    else if (m[2] !== undefined) out.push(<strong key={key}>{m[2]}</strong>);
    else out.push(<code key={key}>{m[3]}</code>);
    at = m.index! + m[0].length;
  }
  if (at < line.length) out.push(line.slice(at));
  return out;
}

function renderLine(raw: string, key: number): ReactNode {
  const line = raw.trim();
  if (!line) return <div key={key} className="cp-gap" />;
  let m: RegExpExecArray | null;
  if ((m = /^#\s+(.*)$/.exec(line))) return <div key={key} className="cp-title">{inline(m[1])}</div>;
  if ((m = /^#{2,3}\s+(.*)$/.exec(line))) return <div key={key} className="cp-subtitle">{inline(m[1])}</div>;
  if ((m = /^>\s?(.*)$/.exec(line))) return <div key={key} className="cp-quote">{inline(m[1])}</div>;
  if ((m = /^::\s+(.*)$/.exec(line))) return <div key={key} className="cp-note">{inline(m[1])}</div>;
  if ((m = /^[-*•]\s+(.*)$/.exec(line))) return <div key={key} className="cp-bullet">{inline(m[1])}</div>;
  if ((m = /^(\d{1,2})\.\s*(.*)$/.exec(line))) {
    return <div key={key} className="cp-numbered"><span className="cp-no">{m[1]}.</span>{inline(m[2])}</div>;
  }
  return <p key={key} className="cp-p">{inline(line)}</p>;
}

export function CardPreview({ text }: { text: string }) {
  if (!text.trim()) return <div className="cp-empty">点击输入这张卡片的内容…</div>;
  return <>{text.trim().split('\n').map(renderLine)}</>;
}
