import type { Prefs } from '../../../engine';

/** A change of the style: a partial record merged at the top level, or a function of the old style. */
export type StyleUpdate = Partial<Prefs> | ((prefs: Prefs) => Prefs);

/** The style change with history: renders at once and can be undone. */
export type ApplyStyle = (update: StyleUpdate) => void;

export type ToastTone = 'success' | 'error' | 'info';

/** Shows a short message to the user. */
export type Notify = (text: string, tone: ToastTone) => void;
