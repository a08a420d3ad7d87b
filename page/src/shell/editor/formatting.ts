// Editing rules of the text areas: wrap a selection in a mark, toggle a line prefix,
// insert a card separator or a tip block.

export interface Edit {
  text: string;
  selectionStart: number;
  selectionEnd: number;
}

export const WRAP_PLACEHOLDERS: Record<string, string> = { '==': '高亮金句', '**': '加粗重点' };
export const NO_SELECTION_MESSAGES: Record<string, string> = {
  '**': '请先选中需要加粗的词句',
  '==': '请先选中需要荧光高亮的词句',
  '`': '请先选中需要标为代码的词句',
};

/** Wraps or unwraps the selection; null when there is no selection and no placeholder is wanted. */
export function wrapSelection(text: string, start: number, end: number, mark: string, insertPlaceholder: boolean): Edit | null {
  if (start === end) {
    if (!insertPlaceholder) return null;
    const placeholder = WRAP_PLACEHOLDERS[mark] ?? '';
    const at = start + mark.length;
    return { text: text.slice(0, start) + mark + placeholder + mark + text.slice(end), selectionStart: at, selectionEnd: at + placeholder.length };
  }
  const selected = text.slice(start, end);
  const wrapped = selected.length > mark.length * 2 && selected.startsWith(mark) && selected.endsWith(mark);
  const result = wrapped ? selected.slice(mark.length, -mark.length) : mark + selected + mark;
  return { text: text.slice(0, start) + result + text.slice(end), selectionStart: start, selectionEnd: start + result.length };
}

const BLOCK_MARKER = /^(?:#{1,3}\s+|>\s?|::\s+|[-*•]\s+)/;

/** Toggles `prefix` on the line of the caret; the caret goes to the end of the line. */
export function toggleLinePrefix(text: string, caret: number, prefix: string): Edit {
  // lastIndexOf treats a negative start as 0, which would find a line break at 0.
  const lineStart = caret > 0 ? text.lastIndexOf('\n', caret - 1) + 1 : 0;
  const nl = text.indexOf('\n', caret);
  const lineEnd = nl < 0 ? text.length : nl;
  const line = text.slice(lineStart, lineEnd);
  const changed = line.startsWith(prefix) ? line.slice(prefix.length) : prefix + line.replace(BLOCK_MARKER, '');
  const end = lineStart + changed.length;
  return { text: text.slice(0, lineStart) + changed + text.slice(lineEnd), selectionStart: end, selectionEnd: end };
}

export function insertSeparator(text: string, caret: number): string {
  return `${text.slice(0, caret).trimEnd()}\n\n===\n\n${text.slice(caret).trimStart()}`.trim();
}

export function insertTip(text: string, caret: number): string {
  const parts = [text.slice(0, caret).trimEnd(), '> [!TIP] 灵感提示\n> 在这里写下你的核心洞察', text.slice(caret).trimStart()];
  return parts.filter(Boolean).join('\n\n');
}
