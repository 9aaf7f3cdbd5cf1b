// The generator history reaches storage only as a protected text. Writes run
// in the order they were made: a later list is never overwritten by an
// earlier one whose protection answered late.
import { STORAGE_KEYS } from "./persistenceTable";
import { isProtectedText, protectText, unprotectText } from "./protection";
import { type KeyValueStorage, readText, removeKey } from "./storage";
import type { GeneratorHistoryEntry } from "./types";

export const HISTORY_LIMIT = 100;

function entriesFrom(text: string): GeneratorHistoryEntry[] | null {
  try {
    const list = JSON.parse(text) as unknown;
    if (!Array.isArray(list)) return null;
    return list.filter((entry): entry is GeneratorHistoryEntry => typeof entry?.value === "string" && typeof entry?.date === "string");
  } catch {
    return null;
  }
}

export class GeneratorHistoryStorage {
  private version = 0;
  private last: Promise<void> = Promise.resolve();

  constructor(private readonly storage: KeyValueStorage) {}

  /** The stored list; a list still in plain form is read and rewritten protected; an unreadable one is empty. */
  async load(): Promise<GeneratorHistoryEntry[]> {
    const stored = readText(this.storage, STORAGE_KEYS.generatorHistory);
    if (stored === null) return [];
    if (!isProtectedText(stored)) {
      const plain = entriesFrom(stored);
      if (plain === null) return [];
      this.write(plain);
      await this.last;
      return plain;
    }
    try {
      return entriesFrom(await unprotectText(stored)) ?? [];
    } catch (error) {
      console.warn("The generator history could not be unprotected", error);
      return [];
    }
  }

  write(list: GeneratorHistoryEntry[]): void {
    const version = ++this.version;
    const protecting = protectText(JSON.stringify(list));
    this.last = this.last.then(async () => {
      let text: string | null;
      try {
        text = await protecting;
      } catch (error) {
        console.warn("Could not protect the generator history; it is kept for this run only", error);
        text = null;
      }
      if (version !== this.version) return;
      try {
        if (text === null) removeKey(this.storage, STORAGE_KEYS.generatorHistory);
        else this.storage.setItem(STORAGE_KEYS.generatorHistory, text);
      } catch (error) {
        console.warn("Could not store the generator history", error);
      }
    });
  }

  clear(): void {
    this.version++;
    removeKey(this.storage, STORAGE_KEYS.generatorHistory);
  }

  settled(): Promise<void> {
    return this.last;
  }
}
