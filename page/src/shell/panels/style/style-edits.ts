// Edits of the style record that carry side effects beyond the field itself.
import {
  pushRecentTheme,
  syncDerivedFields,
  type BackgroundSetting,
  type Prefs,
  type Typography,
} from '../../../engine';

/** One typography field replaced, keeping the decoration mark and its switch consistent. */
export function setTypographyField<K extends keyof Typography>(prefs: Prefs, key: K, value: Typography[K]): Prefs {
  const typography: Typography = { ...prefs.typography, [key]: value };
  if (key === 'decorMarkStyle') {
    typography.showDecorMark = value !== 'none';
  } else if (key === 'showDecorMark') {
    if (value === false) typography.decorMarkStyle = 'none';
    else if (typography.decorMarkStyle === 'none') typography.decorMarkStyle = 'theme';
  }
  return { ...prefs, typography };
}

/** A new background, with `ambientGradientId` following it. */
export function setBackground(prefs: Prefs, background: BackgroundSetting): Prefs {
  return { ...prefs, typography: syncDerivedFields({ ...prefs.typography, background }) };
}

/** Changes the background starting from the current one. */
export function editBackground(prefs: Prefs, edit: (b: BackgroundSetting) => BackgroundSetting): Prefs {
  return setBackground(prefs, edit(prefs.typography.background));
}

/** A background setting with its preset removed. */
export function withoutPreset(background: BackgroundSetting, changes: Partial<BackgroundSetting>): BackgroundSetting {
  const next: BackgroundSetting = { ...background, ...changes };
  delete next.presetId;
  return next;
}

/** The theme becomes active and recent; the background returns to the theme's own, keeping its colours. */
export function chooseTheme(prefs: Prefs, themeId: string): Prefs {
  const background = withoutPreset(prefs.typography.background, { mode: 'theme' });
  return {
    ...setBackground(prefs, background),
    themeId,
    recentThemes: pushRecentTheme(prefs.recentThemes, themeId),
  };
}
