import type { DecryptedCipher } from "../vault_crypto";

/** New items, the folder names they use (each once, in order of first use) and which item goes where. */
export interface ImportParseResult {
  ciphers: DecryptedCipher[];
  folders: string[];
  folderRelationships: Array<[itemIndex: number, folderIndex: number]>;
}

/** Collects items and their folders by name as a parser reads them. */
export class ImportCollector {
  readonly result: ImportParseResult = { ciphers: [], folders: [], folderRelationships: [] };
  private readonly folderIndex = new Map<string, number>();

  add(cipher: DecryptedCipher, folderName: string | null | undefined): void {
    const index = this.result.ciphers.push(cipher) - 1;
    if (!folderName) return;
    // Names are compared exactly: " Work" and "Work" are two folders.
    let folder = this.folderIndex.get(folderName);
    if (folder === undefined) {
      folder = this.result.folders.push(folderName) - 1;
      this.folderIndex.set(folderName, folder);
    }
    this.result.folderRelationships.push([index, folder]);
  }
}
