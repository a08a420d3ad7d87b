// Turning a captured selection into deck text, and naming where it came from.
import type { PosterInput } from '../../engine/types-text';
import type { Delivery } from './host-types';

/** The part of a DOM node the conversion reads (so it also runs on plain object trees). */
export interface NodeLike {
  nodeType: number;
  nodeName: string;
  nodeValue: string | null;
  childNodes: ArrayLike<NodeLike>;
}

const TEXT = 3;
const ELEMENT = 1;
const SKIPPED = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT']);
const BLOCK_CHILDREN = new Set(['P', 'DIV', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'PRE', 'FIGURE', 'H1', 'H2', 'H3', 'BLOCKQUOTE', 'UL', 'OL']);

const children = (node: NodeLike) => Array.from(node.childNodes);
const tag = (node: NodeLike) => node.nodeName.toUpperCase();
const oneLine = (s: string) => s.replace(/\s+/g, ' ').trim();
// Word and editors pad with no-break spaces; in a card they are ordinary spaces.
const textOf = (node: NodeLike) => (node.nodeValue ?? '').replace(/\u00a0/g, ' ');

function inlineText(node: NodeLike): string {
  if (node.nodeType === TEXT) return textOf(node).replace(/[\r\n\t]+/g, ' ');
  if (node.nodeType !== ELEMENT) return '';
  const name = tag(node);
  if (name === 'BR') return '\n';
  if (SKIPPED.has(name)) return '';
  const content = children(node).map(inlineText).join('');
  if (!content.trim()) return content;
  if (name === 'STRONG' || name === 'B') return wrap(content, '**');
  if (name === 'MARK') return wrap(content, '==');
  if (name === 'CODE' && !content.includes('\n')) return ` \`${content.trim().replace(/`/g, '')}\` `;
  return content;
}

function wrap(content: string, mark: string): string {
  const inner = content.trim().split(mark).join('');
  return inner ? ` ${mark}${inner}${mark} ` : '';
}

function blocksOf(node: NodeLike, out: string[]): void {
  if (node.nodeType === TEXT) {
    const t = oneLine(textOf(node));
    if (t) out.push(t);
    return;
  }
  if (node.nodeType !== ELEMENT) return;
  const name = tag(node);
  if (SKIPPED.has(name)) return;
  if (name === 'H1' || name === 'H2' || name === 'H3') {
    const t = oneLine(inlineText(node));
    if (t) out.push(`${name === 'H1' ? '#' : '##'} ${t}`);
    return;
  }
  if (name === 'BLOCKQUOTE') {
    for (const line of inlineText(node).split('\n')) {
      const t = oneLine(line);
      if (t) out.push(`> ${t}`);
    }
    return;
  }
  if (name === 'UL' || name === 'OL') {
    let n = 0;
    for (const child of children(node)) {
      if (child.nodeType !== ELEMENT || tag(child) !== 'LI') continue;
      const t = oneLine(inlineText(child));
      if (!t) continue;
      n += 1;
      out.push(name === 'OL' ? `${n}. ${t}` : `- ${t}`);
    }
    return;
  }
  if (name === 'LI') {
    const t = oneLine(inlineText(node));
    if (t) out.push(`- ${t}`);
    return;
  }
  if (children(node).some((c) => c.nodeType === ELEMENT && BLOCK_CHILDREN.has(tag(c)))) {
    for (const child of children(node)) blocksOf(child, out);
    return;
  }
  const lines = inlineText(node)
    .split('\n')
    .map((l) => l.replace(/ {2,}/g, ' ').trim())
    .filter(Boolean);
  if (lines.length) out.push(lines.join('\n'));
}

/** Deck text for the children of an HTML body. */
export function htmlBodyToText(body: NodeLike): string {
  const out: string[] = [];
  for (const child of children(body)) blocksOf(child, out);
  return out
    .join('\n\n')
    .replace(/\r\n?/g, '\n')
    .replace(/[^\S\n]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
    .replace(/ {2,}/g, ' ');
}

const SITES = ['知乎', '微信公众号', '微信公众平台', '少数派', '即刻', '豆瓣', '小红书', '掘金', '简书', '博客园', 'CSDN', 'Substack', 'Medium', 'X', 'Twitter', 'GitHub', 'Wikipedia', '维基百科'];
const SITE_SUFFIX = new RegExp(`\\s*[-–—|_·]\\s*(?:${SITES.join('|')}).*$`, 'isu');

/** The attribution for a source window's title: site suffix removed, at most 42 code points. */
export function cleanSourceTitle(title: string): string {
  const s = oneLine(title).replace(SITE_SUFFIX, '').trim();
  const chars = [...s];
  return chars.length > 42 ? chars.slice(0, 41).join('') + '…' : s;
}

export type CapturedInput = Pick<PosterInput, 'text' | 'attribution' | 'sourceUrl'>;

/** The input a delivery carries, or null when it has no usable text. */
export function convertDelivery(delivery: Delivery, parseHtml: (html: string) => NodeLike | null): CapturedInput | null {
  const capture = delivery.capture ?? {};
  const html = typeof capture.html === 'string' ? capture.html : '';
  const converted = html ? (() => {
    const body = parseHtml(html);
    return body ? htmlBodyToText(body) : '';
  })() : '';
  const text = (converted.trim() ? converted : typeof capture.text === 'string' ? capture.text : '').trim();
  if (!text) return null;
  const source = capture.source ?? {};
  const title = typeof source.title === 'string' && source.title ? source.title : typeof source.app === 'string' ? source.app : '';
  const url = typeof source.url === 'string' && source.url ? source.url : undefined;
  return { text, attribution: cleanSourceTitle(title), sourceUrl: url };
}

export const NOTICE_MESSAGES: Record<string, string> = {
  'no-access': '需要「辅助功能」权限，才能读取其他 App 里选中的文字',
  private: '密码管理器里的内容不会被读取',
  empty: '没有读到选中的文字。先选中一段文字，再按快捷键',
};

/** Parses HTML with the web view's parser. */
export function parseHtmlBody(html: string): NodeLike | null {
  try {
    return new DOMParser().parseFromString(html, 'text/html').body;
  } catch {
    return null;
  }
}
