// Fonts the user imports: stored in IndexedDB and registered with the page at start.
import type { FontEntry } from './catalog';
import { registerFontBytes } from './register';

export const CUSTOM_FONT_DB = 'tessaro_custom_fonts';
const DB_VERSION = 1;
const STORE = 'fonts';

export const IMPORT_FAILED_MESSAGE = '字体文件解析失败，请确认是有效的 TTF / OTF / WOFF2 文件';

export interface CustomFontRecord {
  id: string;
  name: string;
  family: string;
  fileName: string;
  buffer: ArrayBuffer;
  addedAt: number;
}

/** Display name of an imported file: without its font ending, trimmed. */
export function customFontName(fileName: string): string {
  return fileName.replace(/\.(ttf|otf|woff2?|ttc)$/i, '').trim() || '自定义字体';
}

export function customFontEntry(record: Pick<CustomFontRecord, 'id' | 'name' | 'family' | 'fileName'>): FontEntry {
  return {
    id: record.id,
    name: record.name,
    enName: record.fileName,
    family: record.family,
    category: 'custom',
    weight: 400,
    sans: false,
    tag: '本地字体',
    description: `已导入本地字体 (${record.fileName})`,
    isCustom: true,
  };
}

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined') {
      reject(new Error('当前环境不支持本地字体存储'));
      return;
    }
    const open = indexedDB.open(CUSTOM_FONT_DB, DB_VERSION);
    open.onupgradeneeded = () => {
      if (!open.result.objectStoreNames.contains(STORE)) open.result.createObjectStore(STORE, { keyPath: 'id' });
    };
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error ?? new Error('无法打开本地字体存储'));
  });
}

async function withStore<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openDb();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const request = run(tx.objectStore(STORE));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error ?? request.error ?? new Error('本地字体存储失败'));
      tx.onabort = () => reject(tx.error ?? new Error('本地字体存储失败'));
    });
  } finally {
    db.close();
  }
}

function isRecord(value: unknown): value is CustomFontRecord {
  const r = value as CustomFontRecord | null;
  return !!r && typeof r.id === 'string' && typeof r.family === 'string' && r.buffer instanceof ArrayBuffer;
}

/** Stored records, newest first; any storage failure gives an empty list. */
export async function listCustomFonts(): Promise<CustomFontRecord[]> {
  try {
    const all = await withStore<unknown[]>('readonly', (store) => store.getAll());
    return all
      .filter(isRecord)
      .map((r) => ({
        ...r,
        name: typeof r.name === 'string' && r.name.trim() ? r.name : customFontName(String(r.fileName ?? '')),
        fileName: typeof r.fileName === 'string' ? r.fileName : r.name,
        addedAt: Number.isFinite(r.addedAt) ? r.addedAt : 0,
      }))
      .sort((a, b) => b.addedAt - a.addedAt);
  } catch {
    return [];
  }
}

/** Registers every stored font; those whose bytes do not load are skipped. */
export async function loadCustomFonts(): Promise<FontEntry[]> {
  const records = await listCustomFonts();
  const loaded = await Promise.all(records.map((r) => registerFontBytes(r.family, r.buffer, 400)));
  return records.filter((_, i) => loaded[i]).map(customFontEntry);
}

/** Imports a font file; the bytes must load as a font before anything is stored. */
export async function importFontFile(file: Blob & { name: string }, now: number = Date.now()): Promise<FontEntry> {
  const buffer = await file.arrayBuffer();
  const id = `custom-${now.toString(36)}`;
  const family = `TessaroCustom_${id}`;
  if (!(await registerFontBytes(family, buffer, 400))) throw new Error(IMPORT_FAILED_MESSAGE);
  const record: CustomFontRecord = {
    id,
    name: customFontName(file.name),
    family,
    fileName: file.name,
    buffer,
    addedAt: now,
  };
  await withStore('readwrite', (store) => store.put(record));
  return customFontEntry(record);
}

export async function deleteCustomFont(id: string): Promise<void> {
  await withStore('readwrite', (store) => store.delete(id));
}
