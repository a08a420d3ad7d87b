// The answer of a running generation as it arrives: cards cut by the same rules as the
// final answer, read-only until the answer is complete and replaces them.
import { Loader2 } from 'lucide-react';
import { partialAnswerCards } from '../../../ai/writing/deck-text';
import { CardPreview } from './CardPreview';
import { cardLabel } from './CardItem';

export function StreamingCards({ text, caption }: { text: string; caption: boolean }) {
  if (caption) {
    return (
      <section className="ac-list" aria-label="正在生成的配文" aria-busy="true">
        <pre className="ac-stream-caption" data-testid="ai-stream-caption">{text.trim()}</pre>
      </section>
    );
  }
  const cards = partialAnswerCards(text);
  return (
    <section className="ac-list" aria-label="正在生成的卡片" aria-busy="true">
      <div className="ac-list-head">
        <span className="ac-total">正在生成 · 已收到 {cards.length} 张</span>
      </div>
      <div className="ac-grid">
        {cards.map((card, index) => (
          <article key={index} className="ac-card streaming" data-testid="ai-stream-card" aria-label={cardLabel(index, cards.length)}>
            <header className="ac-head">
              <span className="ac-label">{cardLabel(index, cards.length)}</span>
              <span className="ac-spacer" />
              {index === cards.length - 1 && <Loader2 size={13} className="spin ac-stream-spin" />}
            </header>
            <div className="ac-body">
              <CardPreview text={card} />
            </div>
          </article>
        ))}
      </div>
    </section>
  );
}
