// The New Tab background: a picture prepared once (at most 2048 px on its
// longer side, on an off-white ground, WebP) and kept in the interface's
// indexed database. Every operation opens the database, runs one
// transaction and closes it again.
import { BACKGROUND_FAILURES as F } from './texts';

export const DB_NAME = 'parvello-newtab';
export const DB_VERSION = 1;
export const STORE = 'preferences';
export const BACKGROUND_KEY = 'background';

export const ACCEPTED_TYPES = ['image/jpeg', 'image/png', 'image/webp', 'image/avif'];
export const ACCEPT = ACCEPTED_TYPES.join(',');
/** 12 MiB; a file of exactly this size is accepted. */
export const MAX_BYTES = 12_582_912;
export const MAX_SIDE = 2048;
export const GROUND = '#f7f7f2';
const BRIGHTNESS_SIDE = 24;
const LIGHT_ABOVE = 150;
const WEBP_QUALITY = 0.85;

export interface BackgroundRecord {
  image: Blob;
  light: boolean;
}

function open_db(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, DB_VERSION);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('the background store is in use'));
  });
}

// One transaction on the store; settles when it completes, and fails with
// the transaction's error (which is null for a plain abort).
async function in_transaction<T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest | null): Promise<T> {
  const db = await open_db();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const request = act(tx.objectStore(STORE));
      tx.oncomplete = () => resolve((request?.result ?? undefined) as T);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

/** The stored record, or null; a value of another shape counts as none. */
export async function read_background(): Promise<BackgroundRecord | null> {
  const value = await in_transaction<unknown>('readonly', (store) => store.get(BACKGROUND_KEY));
  if (!value || typeof value !== 'object') return null;
  const { image, light } = value as Partial<BackgroundRecord>;
  return image instanceof Blob ? { image, light: light === true } : null;
}

/** Puts the record under its key, or deletes the key for null. */
export async function write_background(record: BackgroundRecord | null): Promise<void> {
  await in_transaction<unknown>('readwrite', (store) =>
    record ? store.put(record, BACKGROUND_KEY) : store.delete(BACKGROUND_KEY),
  );
}

/** Scaled down to fit 2048 px, never up; each side at least 1 px. */
export function target_size(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** Mean luma (0.2126 R + 0.7152 G + 0.0722 B) of RGBA pixels. */
export function mean_luma(rgba: ArrayLike<number>): number {
  const pixels = rgba.length / 4;
  if (!pixels) return 0;
  let sum = 0;
  for (let i = 0; i < rgba.length; i += 4) sum += 0.2126 * rgba[i] + 0.7152 * rgba[i + 1] + 0.0722 * rgba[i + 2];
  return sum / pixels;
}

function canvas(width: number, height: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  return c;
}

// Lets the canvases' pixel memory go at once rather than at collection.
function release(...canvases: HTMLCanvasElement[]) {
  for (const c of canvases) c.width = c.height = 0;
}

/** Turns a chosen file into a background record; failures are errors with the page's texts. */
export async function prepare_background(file: File): Promise<BackgroundRecord> {
  if (!ACCEPTED_TYPES.includes(file.type)) throw new Error(F.wrong_type);
  if (file.size > MAX_BYTES) throw new Error(F.too_large);
  const bitmap = await createImageBitmap(file);
  const size = target_size(bitmap.width, bitmap.height);
  const target = canvas(size.width, size.height);
  const small = canvas(BRIGHTNESS_SIDE, BRIGHTNESS_SIDE);
  try {
    const context = target.getContext('2d');
    const small_context = small.getContext('2d');
    if (!context || !small_context) throw new Error(F.no_surface);
    context.fillStyle = GROUND;
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    small_context.drawImage(target, 0, 0, BRIGHTNESS_SIDE, BRIGHTNESS_SIDE);
    const light = mean_luma(small_context.getImageData(0, 0, BRIGHTNESS_SIDE, BRIGHTNESS_SIDE).data) > LIGHT_ABOVE;
    // Where the engine has no WebP encoder, toBlob silently gives a PNG.
    const image = await new Promise<Blob | null>((resolve) => target.toBlob(resolve, 'image/webp', WEBP_QUALITY));
    if (!image || image.type !== 'image/webp') throw new Error(F.encode);
    return { image, light };
  } finally {
    bitmap.close();
    release(target, small);
  }
}
