export type OpeningMark = 'quote' | 'bar' | 'dot' | 'sparkle' | 'bracket';

export interface DecorationPlan {
  topMark: 'mac-dots' | null;
  opening: OpeningMark | null;
  reserve: number;
  needsTopChrome: boolean;
}

const NOTHING: DecorationPlan = { topMark: null, opening: null, reserve: 0, needsTopChrome: false };

function opening(mark: OpeningMark | null, reserve: number): DecorationPlan {
  return { topMark: null, opening: mark, reserve: mark ? reserve : 0, needsTopChrome: false };
}

/** Which mark sits above the text and how much room it takes. */
export function decorationPlan(
  style: string,
  marksShown: boolean,
  boxQuoteStyle: string,
  firstIsHeading: boolean,
): DecorationPlan {
  if (style === 'none' || (style === 'theme' && !marksShown)) return NOTHING;
  switch (style) {
    case 'theme': {
      // the theme's “ belongs to quotes (drawn at each quote block), not above plain text
      if (firstIsHeading || boxQuoteStyle === 'serif') return NOTHING;
      if (boxQuoteStyle === 'bar' || boxQuoteStyle === 'dot') return opening(boxQuoteStyle, 36);
      return NOTHING;
    }
    case 'mac-dots':
      return { topMark: 'mac-dots', opening: null, reserve: 0, needsTopChrome: true };
    case 'quote':
      return opening('quote', 64);
    case 'bar':
    case 'dot':
    case 'sparkle':
    case 'bracket':
      return opening(style, 40);
    default:
      return NOTHING;
  }
}
