// Release notes arrive as light Markdown: headings, bullets with an optional bold lead,
// paragraphs and `code` spans.

export type NoteItem =
  | { kind: 'heading'; text: string }
  | { kind: 'bullet'; lead?: string; text: string }
  | { kind: 'paragraph'; text: string };

// "## v1.2.0", "## [1.2.0] - 2026-01-02": repeats the version the notes belong to.
const VERSION_HEADING = /^##\s+\[?v?\d+(?:\.\d+)+/;
const HEADING = /^#{2,3} (.+)$/;
const BULLET = /^[-*] (.+)$/;
const BOLD_LEAD = /^\*\*(.+?)\*\*[：:]\s*(.*)$/;

export function parseReleaseNotes(notes: string): NoteItem[] {
  const items: NoteItem[] = [];
  let versionSeen = false;
  for (const raw of notes.replace(/\r\n/g, '\n').split('\n')) {
    const line = raw.trim();
    if (!line) continue;
    if (!versionSeen && VERSION_HEADING.test(line)) {
      versionSeen = true;
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      items.push({ kind: 'heading', text: heading[1].trim() });
      continue;
    }
    const bullet = BULLET.exec(line);
    if (bullet) {
      const lead = BOLD_LEAD.exec(bullet[1]);
      items.push(lead ? { kind: 'bullet', lead: lead[1], text: lead[2] } : { kind: 'bullet', text: bullet[1] });
      continue;
    }
    items.push({ kind: 'paragraph', text: line });
  }
  return items;
}

export interface Span {
  text: string;
  code: boolean;
}

/** Splits a text at its backquoted spans. */
export function codeSpans(text: string): Span[] {
  const spans: Span[] = [];
  let at = 0;
  for (const m of text.matchAll(/`([^`]+)`/g)) {
    if (m.index! > at) spans.push({ text: text.slice(at, m.index), code: false });
    spans.push({ text: m[1], code: true });
    at = m.index! + m[0].length;
  }
  if (at < text.length) spans.push({ text: text.slice(at), code: false });
  return spans;
}
