// The studio's working state and every operation on it. One instance for the page,
// shared through `StudioContext`.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { addCard as addCardText, deleteCard as deleteCardText, DEFAULT_INPUT, moveCard as moveCardText, replaceCardText, splitDeck } from '../engine/deck';
import { findRatio } from '../engine/catalog/ratios';
import { findTheme } from '../engine/catalog/themes';
import { DEFAULT_PREFS, type Prefs } from '../engine/prefs';
import { resolveBackground } from '../engine/background';
import { smartHighlight, toggleSentenceHighlight } from '../engine/sentences';
import { tidyText } from '../engine/tidy';
import type { PosterInput, Slide } from '../engine/types-text';
import { FONTS, fontList, loadCustomFonts, resolveCardFont, type FontEntry } from '../engine/fonts';
import { bridge, fallbackAppInfo, fallbackSettings, inBrowserMode, subscribe } from './host/bridge';
import { convertDelivery, NOTICE_MESSAGES, parseHtmlBody } from './host/capture';
import type { AppInfo, Delivery, Settings, Status } from './host/host-types';
import { rebaseSettings } from './host/settings-rebase';
import type { ShortcutOverrides } from './frame/keys';
import { useLooks } from './gallery/use-looks';
import { useMedia } from './media/use-media';
import { usePhotoPaste } from './media/use-photo-paste';
import { useUpdates } from './preferences/use-updates';
import { isApplePlatform } from './frame/platform';
import {
  AUTOSAVE_ID, deleteHistoryEntry, HISTORY_LABELS, readDraft, readHistory, readPrefs, readSavedRecipes, readShortcutOverrides,
  needsRestoreBackup, recordHistory, saveDraft, writePrefs, type HistoryEntry,
} from './storage/storage';
import { changeStyle, installStyle, redoStyle, reviseStyle, undoStyle, type StyleHistory } from './storage/style-history';
import type { Session, SessionDialog } from './storage/session';
import { keepSessionPart, loadSession, sessionChanged, startKeepingSession } from './storage/session-keeper';
import { toast } from './frame/toast';
import type { StyleUpdate } from './panels/common/types';
import { isNewerVersion } from './frame/version';
import {
  AGENT_PREFIX, autoPick, cleanProviders, currentEngine, isAgentLoginFailure, mergedTable, normalizeAgents, selectEngine as selectEngineIn, selectedToast, takeoverNotice, withDefault,
  withProvider, type AIProviderConfig, type FoundAgent, type KeyState,
} from '../ai/engines';
import { KEYED_PRESET_IDS } from '../ai/presets';
import { isWritingMode } from '../ai/writing/modes';
import { probeLocalServices } from './ai/local-probe';

export type PrefsTab = 'ai' | 'shortcuts' | 'general' | 'about';
export type AIMode = 'writeXhs' | 'splitXhs' | 'xhsCaption' | string;
export type StyleChange = StyleUpdate;

const PREF_TABS: readonly PrefsTab[] = ['ai', 'shortcuts', 'general', 'about'];
const prefsTabOf = (v: unknown): PrefsTab => (PREF_TABS as readonly unknown[]).includes(v) ? (v as PrefsTab) : 'ai';
const isBlank = (s: string) => s.trim() === '';

export function useStudioModel() {
  const [ready, setReady] = useState(false);
  const [input, setInput] = useState<PosterInput>({ ...DEFAULT_INPUT });
  const [style, setStyleHistory] = useState<StyleHistory<Prefs>>(() => installStyle(DEFAULT_PREFS));
  const [importedFonts, setImportedFonts] = useState<FontEntry[]>([]);
  const [activeIndex, setActiveIndex] = useState(0);
  const [albumOn, setAlbumOn] = useState(false);
  const [feedOn, setFeedOn] = useState(false);
  const [galleryOpen, setGalleryOpen] = useState(false);
  const [prefsDialog, setPrefsDialog] = useState<{ open: boolean; tab: PrefsTab }>({ open: false, tab: 'ai' });
  const [aiDialog, setAiDialog] = useState<{ open: boolean; mode: AIMode }>({ open: false, mode: 'writeXhs' });
  const [settings, setSettings] = useState<Settings>(fallbackSettings);
  const [keyState, setKeyState] = useState<KeyState>({});
  const [reachable, setReachable] = useState<KeyState>({});
  /** Provider id → the environment variable its key comes from. */
  const [keySources, setKeySources] = useState<Record<string, string>>({});
  const [agents, setAgents] = useState<FoundAgent[]>([]);
  const [detecting, setDetecting] = useState(false);
  const [overrides, setOverrides] = useState<ShortcutOverrides>({});
  const [history, setHistory] = useState<HistoryEntry[]>([]);
  const [appInfo, setAppInfo] = useState<AppInfo>(fallbackAppInfo);
  const [status, setStatus] = useState<Status | null>(null);
  const [renderError, setRenderError] = useState<Error | null>(null);

  const prefs = style.current;
  const apple = useMemo(() => isApplePlatform(), []);
  // Browser mode: desktop controls of the host (file manager, login item, global shortcut) are out of reach.
  const browserMode = useMemo(() => inBrowserMode(), []);

  // ---- derived values
  const fonts = useMemo(() => fontList(importedFonts), [importedFonts]);
  const theme = useMemo(() => findTheme(prefs.themeId), [prefs.themeId]);
  const ratio = useMemo(() => findRatio(prefs.ratioId), [prefs.ratioId]);
  const background = useMemo(() => resolveBackground(prefs.typography), [prefs.typography]);
  const deck = useMemo(
    () => splitDeck(input.text, prefs.ratioId, prefs.typography.carouselMode),
    [input.text, prefs.ratioId, prefs.typography.carouselMode],
  );
  const shownIndex = Math.min(Math.max(activeIndex, 0), Math.max(deck.length - 1, 0));
  useEffect(() => {
    if (shownIndex !== activeIndex) setActiveIndex(shownIndex);
  }, [shownIndex, activeIndex]);
  const activeCard: Slide = deck[shownIndex] ?? { index: 0, total: 1, text: input.text, isCover: false };
  const cardOverrides = deck.length > 1 ? (prefs.slideFontOverrides as Record<string, string>) : undefined;
  const activeFont = useMemo(
    () => resolveCardFont(fonts, prefs.fontId, cardOverrides, shownIndex),
    [fonts, prefs.fontId, cardOverrides, shownIndex],
  );
  const cardOwnFont =
    deck.length > 1 && !!prefs.slideFontOverrides[shownIndex] && prefs.slideFontOverrides[shownIndex] !== prefs.fontId;

  // Async callbacks read the newest state through this ref.
  const latest = useRef({ input, prefs, deck, shownIndex, fonts, settings, keyState, agents, style });
  latest.current = { input, prefs, deck, shownIndex, fonts, settings, keyState, agents, style };

  // ---- style with history
  /**
   * The one way to change the style: takes the new record or a function of the old one.
   * Changes within 450 ms of each other are undone together.
   */
  const applyStyle = useCallback((change: StyleChange) => {
    const next = typeof change === 'function' ? change : (old: Prefs) => ({ ...old, ...change });
    setStyleHistory((h) => changeStyle(h, next, Date.now()));
  }, []);
  const media = useMedia(applyStyle, toast.show);
  const looks = useLooks(applyStyle, latest);
  const undo = useCallback(() => setStyleHistory((h) => undoStyle(h)), []);
  const redo = useCallback(() => setStyleHistory((h) => redoStyle(h)), []);
  const setTypography = useCallback(
    (patch: Partial<Prefs['typography']>) => applyStyle((p) => ({ ...p, typography: { ...p.typography, ...patch } })),
    [applyStyle],
  );

  // ---- text
  const setText = useCallback((text: string) => setInput((i) => ({ ...i, text })), []);
  const selectCard = useCallback((index: number) => setActiveIndex(index), []);

  const addHistory = useCallback((backup: PosterInput, label: string) => {
    setHistory(recordHistory(backup, label));
  }, []);

  // ---- card operations
  const renumberCardFonts = (remap: (overrides: Prefs['slideFontOverrides']) => Prefs['slideFontOverrides']) =>
    setStyleHistory((h) => reviseStyle(h, (p) => ({ ...p, slideFontOverrides: remap(p.slideFontOverrides) })));
  const fontName = (id: string) => latest.current.fonts.find((f) => f.id === id)?.name ?? id;

  const fontForAll = useCallback((fontId: string) => {
    const count = latest.current.deck.length;
    applyStyle((p) => ({ ...p, fontId, slideFontOverrides: {} }));
    toast.show(count > 1 ? `已为全部 ${count} 张卡片应用「${fontName(fontId)}」` : `已切换字体为「${fontName(fontId)}」`, 'info');
  }, [applyStyle]);

  const fontForCard = useCallback((index: number, fontId: string) => {
    const count = latest.current.deck.length;
    applyStyle((p) => ({ ...p, slideFontOverrides: { ...p.slideFontOverrides, [index]: fontId } }));
    toast.show(`已仅对第 ${index + 1} 张应用「${fontName(fontId)}」`, 'success', {
      label: `应用到全部 ${count} 张`,
      run: () => fontForAll(fontId),
    });
  }, [applyStyle, fontForAll]);

  const clearCardFont = useCallback((index: number) => {
    applyStyle((p) => {
      const next = { ...p.slideFontOverrides };
      delete next[index];
      return { ...p, slideFontOverrides: next };
    });
    toast.show(`第 ${index + 1} 张已恢复使用全局字体`, 'info');
  }, [applyStyle]);

  const editCard = useCallback((index: number, text: string) => {
    setInput((i) => ({ ...i, text: replaceCardText(latest.current.deck, index, text) }));
    toast.show(`已更新第 ${index + 1} 张卡片内容`, 'success');
  }, []);

  const deleteCard = useCallback((index: number) => {
    const { deck: cards, prefs: p, input: before } = latest.current;
    if (cards.length <= 1) return;
    const edit = deleteCardText(cards, index, p.slideFontOverrides);
    const oldOverrides = p.slideFontOverrides;
    // Per-card fonts follow the text; they are no style step of their own.
    setInput((i) => ({ ...i, text: edit.text }));
    renumberCardFonts((o) => deleteCardText(cards, index, o).overrides);
    setActiveIndex(edit.index);
    toast.show(`已删除第 ${index + 1} 张卡片`, 'info', {
      label: '撤销删除',
      run: () => {
        setInput((i) => ({ ...i, text: before.text }));
        // Earlier steps make room for the card again; the current record gets its fonts back.
        renumberCardFonts((o) => moveCardText(cards, cards.length - 1, index, o).overrides);
        setStyleHistory((h) => ({ ...h, current: { ...h.current, slideFontOverrides: oldOverrides } }));
        setActiveIndex(index);
      },
    });
  }, []);

  const moveCard = useCallback((from: number, to: number) => {
    const { deck: cards, prefs: p } = latest.current;
    if (to < 0 || to >= cards.length || from === to) return;
    const edit = moveCardText(cards, from, to, p.slideFontOverrides);
    setInput((i) => ({ ...i, text: edit.text }));
    renumberCardFonts((o) => moveCardText(cards, from, to, o).overrides);
    setActiveIndex(edit.index);
  }, []);

  const addCard = useCallback(() => {
    const edit = addCardText(latest.current.deck);
    setInput((i) => ({ ...i, text: edit.text }));
    setActiveIndex(edit.index);
    toast.show(`已新增第 ${edit.index + 1} 张卡片`, 'success');
  }, []);

  // ---- text tools
  const runSmartHighlight = useCallback(() => {
    const text = latest.current.input.text;
    const next = smartHighlight(text);
    if (next === text) {
      toast.show('正文中已有 ==高亮== 或暂无合适短句', 'info');
      return;
    }
    setText(next);
    toast.show('已为你智能划出金句，现在可切换 5 种笔触预览', 'success');
  }, [setText]);

  const polish = useCallback(() => {
    const text = latest.current.input.text;
    const next = tidyText(text);
    if (next === text) {
      toast.show('当前文本排版已很工整，无需润色', 'info');
      return;
    }
    setText(next);
    toast.show('已完成断行合并、标点规整与金句高光提取', 'success');
  }, [setText]);

  const toggleSentence = useCallback((id: number) => setInput((i) => ({ ...i, text: toggleSentenceHighlight(i.text, id) })), []);

  const applyAIText = useCallback((text: string, asCarousel: boolean) => {
    const before = latest.current.input;
    if (!isBlank(before.text) && before.text !== DEFAULT_INPUT.text) addHistory(before, HISTORY_LABELS.ai);
    setInput((i) => ({ ...i, text }));
    setActiveIndex(0);
    if (asCarousel) applyStyle((p) => ({ ...p, ratioId: '3:4', typography: { ...p.typography, carouselMode: true } }));
    toast.show('已应用 AI 创作内容到画布', 'success', {
      label: '恢复上一版',
      run: () => {
        setInput(before);
        setActiveIndex(0);
      },
    });
  }, [addHistory, applyStyle]);

  // ---- history
  const restoreHistory = useCallback((entry: HistoryEntry) => {
    const current = latest.current.input;
    if (needsRestoreBackup(current, entry)) addHistory(current, HISTORY_LABELS.restore);
    setInput({ ...entry.input });
    setActiveIndex(0);
    toast.show(`已恢复草稿：${entry.title}`, 'info');
  }, [addHistory]);

  const removeHistory = useCallback((id: string) => setHistory(deleteHistoryEntry(id)), []);

  // ---- AI engine
  /** An agent whose call failed for its login shows so at once, without a new detection. */
  const noteLoginNeeded = useCallback((id: string, message: string) => {
    if (!isAgentLoginFailure(id, message)) return;
    setAgents((list) => list.map((a) => (AGENT_PREFIX + a.kind === id ? { ...a, login: 'needsLogin' } : a)));
  }, []);
  // Stored keys and the local services that answered: what makes an online engine ready.
  const access = useMemo(() => ({ ...reachable, ...keyState }), [reachable, keyState]);
  const engine = useMemo(() => currentEngine(settings, access, agents), [settings, access, agents]);
  const engineTable = useMemo(() => mergedTable(settings.providers, agents), [settings.providers, agents]);
  /** Every AI request goes out with the current engine's full record; failures carry the host's message. */
  const aiCall = useCallback(
    async (request: { system: string; user: string; maxTokens: number }, signal?: AbortSignal, onProgress?: (textSoFar: string) => void) => {
      let result: { text?: unknown; latencyMs?: unknown };
      try {
        result = (await bridge.aiComplete({ provider: engine.record, ...request }, signal, onProgress)) as typeof result;
      } catch (e) {
        noteLoginNeeded(engine.record.id, e instanceof Error ? e.message : '');
        throw e;
      }
      return { text: typeof result?.text === 'string' ? result.text : '', latencyMs: Number(result?.latencyMs) || 0 };
    },
    [engine, noteLoginNeeded],
  );

  // ---- dialogs
  const openPrefs = useCallback((tab: unknown = 'ai') => setPrefsDialog({ open: true, tab: prefsTabOf(tab) }), []);
  const openAI = useCallback((mode: AIMode = 'writeXhs') => setAiDialog({ open: true, mode }), []);

  const hideWindow = useCallback(() => bridge.hideWindow(), []);
  const openSessionDialog = (dialog: Session['dialog']) => {
    if (dialog.kind === 'ai') openAI(dialog.mode);
    else if (dialog.kind === 'prefs') openPrefs(dialog.tab);
    else if (dialog.kind === 'gallery') setGalleryOpen(true);
  };

  // ---- updates
  // The host stored it already; the page's copy follows, so a later save keeps it.
  const onSkipped = useCallback((skippedVersion: string) => {
    const next = { ...latest.current.settings, skippedVersion };
    latest.current.settings = next;
    setSettings(next);
  }, []);
  const updates = useUpdates(onSkipped);
  const { check: checkUpdate, adoptSnapshot } = updates;
  /** The menu's "检查在线更新": an explicit check, watched from the about tab. */
  const checkForUpdate = useCallback(() => {
    void checkUpdate();
    openPrefs('about');
  }, [checkUpdate, openPrefs]);

  // ---- capture
  const refreshStatus = useCallback(async () => {
    setStatus(await bridge.status());
  }, []);

  const handleDelivery = useCallback((delivery: Delivery) => {
    const captured = convertDelivery(delivery, parseHtmlBody);
    if (captured) {
      const before = latest.current.input;
      if (!isBlank(before.text) && before.text !== DEFAULT_INPUT.text) addHistory(before, HISTORY_LABELS.capture);
      setInput((i) => {
        const next: PosterInput = { ...i, text: captured.text, attribution: captured.attribution };
        if (captured.sourceUrl) next.sourceUrl = captured.sourceUrl;
        else delete next.sourceUrl;
        return next;
      });
      setActiveIndex(0);
      toast.show('已用选中的文字生成海报', 'success');
    } else if (delivery.notice && NOTICE_MESSAGES[delivery.notice]) {
      toast.show(NOTICE_MESSAGES[delivery.notice], 'info');
    }
    if (delivery.notice === 'no-access') void refreshStatus();
  }, [addHistory, refreshStatus]);

  const takeAndApply = useCallback(async () => {
    const delivery = await bridge.take();
    if (delivery) handleDelivery(delivery);
  }, [handleDelivery]);

  const grantAccess = useCallback(async () => {
    try {
      await bridge.grantAccess();
    } catch {
      // the banner refreshes the status either way
    }
    await refreshStatus();
  }, [refreshStatus]);

  /** Saves the whole record; provider records go out with their known fields only, never a key. */
  // Saves go to the host one after another (its calls run in parallel), and only the
  // newest answer is installed.
  const saveSeq = useRef(0);
  const saveQueue = useRef<Promise<unknown>>(Promise.resolve());
  // With `refusable`, the record is taken only once the host has stored it, and a refusal
  // (a value it will not keep, such as a proxy password without a credential store)
  // reaches the caller.
  // Whether the host's stored record was read: a choice the page makes by itself (the
  // version seen, an agent picked on a first start) is saved only over a record it knows.
  const settingsRead = useRef(false);
  const persistSettings = useCallback(async (next: Settings, options?: { refusable?: boolean }): Promise<Settings> => {
    const clean = { ...next, providers: cleanProviders(next.providers) };
    // A change made on a record the page never read is put on top of the stored one, read now.
    const shown = settingsRead.current ? null : latest.current.settings;
    const onStored = async () => {
      const stored = shown && (await bridge.getSettings());
      if (!stored) return clean;
      settingsRead.current = true;
      return rebaseSettings(stored, shown, clean);
    };
    const seq = ++saveSeq.current;
    if (!options?.refusable) {
      latest.current.settings = clean; // a second change before the next render builds on this one
      setSettings(clean);
    }
    const store = options?.refusable ? bridge.storeSettings : bridge.saveSettings;
    const saved = saveQueue.current.then(async () => store(await onStored()));
    saveQueue.current = saved.catch(() => undefined);
    const stored = await saved;
    if (seq === saveSeq.current) {
      latest.current.settings = stored;
      setSettings(stored);
    }
    return stored;
  }, []);
  /** The newest settings, also between a save and the render it causes. */
  const latestSettings = useCallback(() => latest.current.settings, []);

  const refreshKeys = useCallback(async () => {
    const [keys, sources] = await Promise.all([bridge.hasAPIKeys([...KEYED_PRESET_IDS]), bridge.apiKeySources([...KEYED_PRESET_IDS])]);
    setKeyState(keys);
    setKeySources(sources);
    return keys;
  }, []);

  /**
   * Detects local agents and probes local services, then lets a ready agent become the
   * engine on a first start, or says which engine took over from a chosen one now gone.
   */
  const refreshAgents = useCallback(async (given?: { settings: Settings; keys: KeyState }) => {
    setDetecting(true);
    try {
      const startSettings = given?.settings ?? latest.current.settings;
      const [found, probed] = await Promise.all([
        bridge.detectAgents().then(normalizeAgents),
        probeLocalServices(mergedTable(startSettings.providers, [])),
      ]);
      setAgents(found);
      setReachable(probed);
      const keys = given?.keys ?? latest.current.keyState;
      const picked = settingsRead.current && autoPick(given?.settings ?? latest.current.settings, keys, found);
      if (picked) await persistSettings(picked);
      const now = latest.current.settings;
      const notice = takeoverNotice(now, currentEngine(now, { ...probed, ...keys }, found));
      if (notice) toast.show(notice, 'info');
    } finally {
      setDetecting(false);
    }
  }, [persistSettings]);

  const selectEngine = useCallback((id: string, model?: string) => {
    const chosen = selectEngineIn(latest.current.settings, latest.current.agents, id, model);
    if (!chosen) return;
    void persistSettings(chosen.settings);
    toast.show(selectedToast(chosen.record), 'success');
  }, [persistSettings]);

  const setDefaultEngine = useCallback((id: string) => {
    const name = mergedTable(latest.current.settings.providers, latest.current.agents).find((r) => r.id === id)?.name ?? id;
    void persistSettings(withDefault(latest.current.settings, id));
    toast.show(`已将「${name}」设为默认 AI 引擎`, 'success');
  }, [persistSettings]);

  const updateProvider = useCallback(async (record: AIProviderConfig) => {
    await persistSettings(withProvider(latest.current.settings, record));
    // A local service's address may have changed: whether it answers is asked again.
    if (record.group === 'local') {
      const probed = await probeLocalServices([record]);
      setReachable((r) => ({ ...r, [record.id]: probed[record.id] === true }));
    }
  }, [persistSettings]);

  // ---- start sequence, step 1: local stores, then ready
  useEffect(() => {
    let alive = true;
    const storedPrefs = readPrefs();
    const custom = loadCustomFonts().catch(() => [] as FontEntry[]);
    void custom.then((fonts) => alive && setImportedFonts(fonts));
    // Opening the font database takes a good part of a cold start: the first card waits for it
    // only when the style names an imported font.
    const builtIn = new Set(FONTS.map((f) => f.id));
    const needsCustom = [storedPrefs.fontId, ...Object.values(storedPrefs.slideFontOverrides)].some((id) => !builtIn.has(id));
    void Promise.all([
      Promise.resolve().then(() => readDraft()),
      needsCustom ? custom : null,
      Promise.resolve().then(() => readSavedRecipes()),
    ]).then(([draft, , recipes]) => {
      if (!alive) return;
      const session = loadSession();
      setStyleHistory({ ...installStyle(storedPrefs), undo: session.styleUndo, redo: session.styleRedo });
      looks.setSavedRecipes(recipes);
      looks.restoreGallery(session.gallery);
      const stored = draft && !isBlank(draft.input.text) ? draft.input : null;
      if (session.text !== null) setInput({ ...(stored ?? DEFAULT_INPUT), text: session.text });
      else if (stored) setInput(stored);
      setActiveIndex(session.card);
      openSessionDialog(session.dialog);
      setReady(true);
    });
    return () => {
      alive = false;
    };
    // The start reads storage once; what it sets is the studio's state from then on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The session: kept from ready on, written after calm moments and when the page is hidden.
  useEffect(() => {
    if (!ready) return;
    const stop = startKeepingSession();
    const release = keepSessionPart('studio', () => {
      const { input: i, shownIndex: card, style: h } = latest.current;
      return { text: i.text, card, styleUndo: h.undo, styleRedo: h.redo, dialog: dialogs.current };
    });
    return () => {
      release();
      stop();
    };
  }, [ready]);
  const dialogs = useRef<SessionDialog>({ kind: 'none' });
  dialogs.current = aiDialog.open
    ? { kind: 'ai', mode: isWritingMode(aiDialog.mode) ? aiDialog.mode : 'writeXhs' }
    : prefsDialog.open
      ? { kind: 'prefs', tab: prefsDialog.tab }
      : galleryOpen
        ? { kind: 'gallery' }
        : { kind: 'none' };
  useEffect(() => {
    if (ready) sessionChanged();
  }, [ready, input, style, shownIndex, aiDialog, prefsDialog, galleryOpen]);

  // step 2: media, status (again on every focus), settings requests; update events are useUpdates'
  useEffect(() => {
    let alive = true;
    const off = subscribe('open-settings', (tab) => openPrefs(tab));
    void bridge.status().then((s) => alive && setStatus(s));
    const onFocus = () => void bridge.status().then((s) => alive && setStatus(s));
    window.addEventListener('focus', onFocus);
    return () => {
      alive = false;
      off();
      window.removeEventListener('focus', onFocus);
    };
  }, [openPrefs]);

  // step 3: host facts once ready
  useEffect(() => {
    if (!ready) return;
    let alive = true;
    void Promise.all([
      bridge.getSettings(),
      bridge.appInfo(),
      bridge.hasAPIKeys([...KEYED_PRESET_IDS]),
      Promise.resolve().then(() => readShortcutOverrides()),
      Promise.resolve().then(() => readHistory()),
      bridge.getUpdateStatus(),
    ]).then(async ([hostSettings, info, keys, shortcutMap, storedHistory, update]) => {
      if (!alive) return;
      settingsRead.current = hostSettings !== null;
      let next = hostSettings ?? fallbackSettings();
      let greeted: Promise<unknown> = Promise.resolve();
      setSettings(next);
      const v = (info.version ?? '').trim();
      const seen = (next.lastSeenVersion ?? '').trim();
      if (settingsRead.current && v && (!seen || isNewerVersion(v, seen))) {
        next = { ...next, lastSeenVersion: v };
        greeted = persistSettings(next);
        if (seen) {
          toast.show(`Pavu 已更新至 v${v}`, 'success', { label: '查看更新日志', run: () => openPrefs('about') });
        }
      }
      setAppInfo(info);
      setKeyState(keys);
      setOverrides(shortcutMap);
      setHistory(storedHistory);
      adoptSnapshot(update);
      // An auto-pick saves the whole record again: it must land after this save, not race it.
      await greeted;
      void bridge.apiKeySources([...KEYED_PRESET_IDS]).then((sources) => alive && setKeySources(sources));
      if (alive) await refreshAgents({ settings: next, keys });
    });
    return () => {
      alive = false;
    };
  }, [ready, openPrefs, persistSettings, refreshAgents, adoptSnapshot]);

  // step 4: inbox, autosave, prefs persistence, image paste
  useEffect(() => {
    if (!ready) return;
    void takeAndApply();
    return subscribe('captured', () => void takeAndApply());
  }, [ready, takeAndApply]);

  useEffect(() => {
    if (!ready) return;
    const timer = setTimeout(() => {
      if (!isBlank(input.text)) saveDraft(input, AUTOSAVE_ID);
    }, 500);
    return () => clearTimeout(timer);
  }, [ready, input]);

  useEffect(() => {
    if (ready) writePrefs(prefs);
  }, [ready, prefs]);

  const { upload } = media;
  const uploadPhoto = useCallback((file: File) => void upload('photo', file), [upload]);
  usePhotoPaste(ready, uploadPhoto);

  const dropPhoto = useCallback((files: FileList | null) => {
    const file = Array.from(files ?? []).find((f) => f.type.startsWith('image/'));
    if (file) uploadPhoto(file);
  }, [uploadPhoto]);

  return {
    ready, apple, browserMode,
    input, setInput, setText,
    prefs, style, applyStyle, setTypography, undo, redo,
    importedFonts, setImportedFonts, fonts,
    theme, ratio, background, deck, shownIndex, activeCard, activeFont, cardOwnFont, selectCard,
    albumOn, setAlbumOn, feedOn, setFeedOn,
    galleryOpen, setGalleryOpen, prefsDialog, setPrefsDialog, openPrefs, aiDialog, setAiDialog, openAI,
    ...looks,
    media, dropPhoto,
    settings, persistSettings, latestSettings, keyState: access, keySources, agents, detecting, engine, engineTable, aiCall,
    refreshKeys, refreshAgents, noteLoginNeeded, selectEngine, setDefaultEngine, updateProvider, overrides, setOverrides, history, appInfo, setAppInfo,
    updates, updateView: updates.view,
    status, refreshStatus, grantAccess, hideWindow, checkForUpdate,
    fontForAll, fontForCard, clearCardFont, editCard, deleteCard, moveCard, addCard,
    runSmartHighlight, polish, toggleSentence, applyAIText,
    restoreHistory, removeHistory,
    renderError, setRenderError,
    latest,
  };
}

export type StudioModel = ReturnType<typeof useStudioModel>;

export const StudioContext = createContext<StudioModel | null>(null);

export function useStudio(): StudioModel {
  const s = useContext(StudioContext);
  if (!s) throw new Error('useStudio outside the studio');
  return s;
}
