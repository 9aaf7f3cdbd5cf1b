import type { KeyValueStorage } from "../storage";

/** Local storage in memory, with a size limit that can be switched on to show a full storage. */
export class MemoryStorage implements KeyValueStorage {
  readonly values = new Map<string, string>();
  /** Characters of all values together; null = no limit. */
  quota: number | null = null;

  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.quota !== null) {
      let size = value.length;
      for (const [other, text] of this.values) if (other !== key) size += text.length;
      if (size > this.quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    this.values.set(key, value);
  }

  removeItem(key: string): void {
    this.values.delete(key);
  }

  json(key: string): any {
    const text = this.values.get(key);
    return text === undefined ? undefined : JSON.parse(text);
  }

  /** Everything stored, as one text: what a reader of the storage file would see. */
  dump(): string {
    return [...this.values].map(([key, value]) => `${key}=${value}`).join("\n");
  }
}
