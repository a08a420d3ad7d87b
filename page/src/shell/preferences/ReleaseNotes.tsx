import { codeSpans, parseReleaseNotes } from './release-notes';

function Inline({ text }: { text: string }) {
  return (
    <>
      {codeSpans(text).map((span, i) => (span.code ? <code key={i}>{span.text}</code> : <span key={i}>{span.text}</span>))}
    </>
  );
}

export function ReleaseNotes({ notes }: { notes: string }) {
  const items = parseReleaseNotes(notes);
  if (!items.length) return <p className="notes-empty">本次更新包含体验优化与稳定性提升。</p>;
  return (
    <div className="notes" data-testid="release-notes">
      {items.map((item, i) =>
        item.kind === 'heading' ? (
          <h4 key={i} className="notes-heading">{item.text}</h4>
        ) : item.kind === 'bullet' ? (
          <div key={i} className="notes-bullet">
            <span className="notes-dot" aria-hidden />
            <span>
              {item.lead && <strong>{item.lead}：</strong>}
              <Inline text={item.text} />
            </span>
          </div>
        ) : (
          <p key={i} className="notes-paragraph"><Inline text={item.text} /></p>
        ),
      )}
    </div>
  );
}
