// A host bridge in memory: the own commands (protection, biometric store) and
// the clipboard, opener, dialog and file services, with switches for the
// failures the tests need.

import { PROTECTION_KEY_GONE } from "../../host_bindings";

type Handler = (args: any, options?: { headers?: Record<string, string> }) => unknown;

export class FakeHost {
  /** The operating-system user whose protection key is in use; data of another user does not open. */
  user = "tess";
  protectionWorks = true;
  protectCalls = 0;
  /** While set, every protection waits for it: a keyring slow to make a new key. */
  protectionHeld: Promise<void> | null = null;
  /** The keyring's named protection keys: each name with the key it holds now. */
  namedKeys = new Map<string, number>();
  /** Names forgotten in this run of the host: never made or used again until `restartHost`. */
  private forgotten = new Set<string>();
  private lastKey = 0;
  /** The keyring's answer to a key's removal; a text is the host's error (a locked keyring). */
  forgetRefusal: string | null = null;
  forgetCalls: string[] = [];
  /** What the data folder check answers. */
  dataFolder: { path: string; problem: string | null } = { path: "/home/tess/.local/share/com.hollisk.quillock", problem: null };
  dataFolderChecks: number[] = [];

  biometricAvailable: { available: boolean; kind: string } | "fails" = { available: true, kind: "polkit" };
  credentials = new Map<string, string>();
  /** What the system check answers; "cancel" rejects as the host does. */
  verification: "verified" | "cancel" = "verified";
  retrievePrompts = 0;
  /** The keyring's answer to a removal; a text is the host's error (a locked keyring). */
  removeRefusal: string | null = null;

  clipboard: { text: string | null; ours: boolean } = { text: null, ours: false };
  clipboardWrites = 0;
  clipboardWorks = true;

  opened: string[] = [];
  saveAnswer: string | null = "/home/tess/export.json";
  /** The file names the save dialog was opened with. */
  suggestedNames: string[] = [];
  saveWorks = true;
  writeWorks = true;
  written: Array<{ path: string; bytes: Uint8Array }> = [];

  private readonly handlers: Record<string, Handler> = {
    protect_text: async ({ text, key }) => {
      this.protectCalls++;
      await this.protectionHeld;
      if (!this.protectionWorks) throw "No Secret Service available";
      if (key === undefined) return Buffer.from(`${this.user}|${text}`).toString("base64");
      if (this.forgotten.has(key)) throw PROTECTION_KEY_GONE;
      if (!this.namedKeys.has(key)) this.namedKeys.set(key, ++this.lastKey);
      return Buffer.from(`${this.user}#${this.namedKeys.get(key)}|${text}`).toString("base64");
    },
    unprotect_text: ({ data, key }) => {
      const plain = Buffer.from(String(data), "base64").toString();
      const bar = plain.indexOf("|");
      const owner = key === undefined ? this.user : `${this.user}#${this.namedKeys.get(key)}`;
      if (key !== undefined && (this.forgotten.has(key) || !this.namedKeys.has(key))) throw PROTECTION_KEY_GONE;
      if (bar < 0 || plain.slice(0, bar) !== owner) throw "The data was protected for another user";
      return plain.slice(bar + 1);
    },
    forget_protection_key: ({ key }) => {
      this.forgetCalls.push(key);
      this.forgotten.add(key);
      if (this.forgetRefusal !== null) throw this.forgetRefusal;
      this.namedKeys.delete(key);
      return null;
    },
    check_data_folder: ({ bytes }) => {
      this.dataFolderChecks.push(bytes);
      return { ...this.dataFolder };
    },
    biometric_status: () => {
      if (this.biometricAvailable === "fails") throw "D-Bus is gone";
      return this.biometricAvailable;
    },
    biometric_store: ({ key, secret }) => {
      if (this.verification !== "verified") throw "Biometric verification failed";
      this.credentials.set(key, secret);
      return null;
    },
    biometric_retrieve: ({ key }) => {
      const secret = this.credentials.get(key);
      if (secret === undefined) return null;
      this.retrievePrompts++;
      if (this.verification !== "verified") throw "Biometric verification failed";
      return secret;
    },
    biometric_remove: ({ key }) => {
      if (this.removeRefusal !== null) throw this.removeRefusal;
      this.credentials.delete(key);
      return null;
    },
    "plugin:clipboard-manager|write_text": ({ text }) => {
      if (!this.clipboardWorks) throw "clipboard unavailable";
      this.clipboardWrites++;
      this.clipboard = { text, ours: true };
      return null;
    },
    "plugin:clipboard-manager|read_text": () => {
      if (this.clipboard.text === null) throw "The clipboard holds no text";
      // As GTK reads it back: every line end a LF, the text ending at a NUL.
      return this.clipboard.text.replace(/\r\n?/g, "\n").split("\0")[0];
    },
    "plugin:clipboard-manager|clear": ({ text, after_ms }) => {
      if (typeof text !== "string") throw "clear needs a text";
      if (!this.clipboard.ours || this.clipboard.text !== text) return null;
      if (after_ms === undefined) {
        this.clipboard = { text: "", ours: true };
        return null;
      }
      // As the host keeps the time: only this same write is cleared then.
      const write = this.clipboardWrites;
      setTimeout(() => {
        if (this.clipboard.ours && this.clipboardWrites === write) this.clipboard = { text: "", ours: true };
      }, after_ms);
      return null;
    },
    "plugin:opener|open_url": ({ url }) => {
      if (!/^(https?|mailto|tel):/i.test(url)) throw `Not allowed to open url ${url}`;
      this.opened.push(url);
      return null;
    },
    "plugin:dialog|save": ({ defaultPath }) => {
      if (!this.saveWorks) throw "dialog failed";
      this.suggestedNames.push(defaultPath);
      return this.saveAnswer;
    },
    "plugin:fs|write_file": (bytes, options) => {
      if (!this.writeWorks) throw "Permission denied";
      this.written.push({ path: decodeURIComponent(options?.headers?.path ?? ""), bytes });
      return null;
    },
  };

  /** The host process ends and starts again: what it forgot in its run may be made anew; the keyring stays. */
  restartHost(): void {
    this.forgotten.clear();
  }

  /** Another program puts something on the clipboard. */
  copyElsewhere(text: string | null): void {
    this.clipboard = { text, ours: false };
  }

  readonly bridge = {
    invoke: async (cmd: string, args?: unknown, options?: { headers?: Record<string, string> }) => {
      const handler = this.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args, options);
    },
  };
}

/** Puts the fake host where the page's bindings look for it; returns the way to take it out again. */
export function installHost(host: FakeHost | null): void {
  const scope = globalThis as unknown as { window?: Record<string, unknown> };
  if (scope.window === undefined) scope.window = {};
  Object.defineProperty(scope.window, "__QUILLOCK__", { value: host?.bridge, configurable: true, writable: true });
  if (host === null) delete scope.window.__QUILLOCK__;
}
