// The wasm text opener (text_open.c) of a sync worker: the check and
// decryption of a type 2 text, which the script engine did several times
// slower. A worker installs it before it takes its first job; where none is
// installed (the page's thread, a test), the script's own code does the work.
// It takes the texts the script's road takes and answers them alike.

interface TextOpenExports {
  memory: WebAssembly.Memory;
  key_buffer(): number;
  text_buffer(): number;
  out_buffer(): number;
  text_capacity(): number;
  out_capacity(): number;
  use_key(): void;
  open_text(length: number): number;
  wipe(): void;
}

/** The key a text opens under: its AES key and its MAC key, 32 bytes each. */
export interface OpenerKey {
  readonly encKey: Uint8Array;
  readonly macKey: Uint8Array;
}

const encoder = new TextEncoder();

class TextOpener {
  private loaded: OpenerKey | null = null;
  private readonly key: Uint8Array;
  private readonly text: Uint8Array;
  // The module never grows its memory, so these views stay valid.
  private readonly out: Uint8Array;

  constructor(private readonly wasm: TextOpenExports) {
    this.key = new Uint8Array(wasm.memory.buffer, wasm.key_buffer(), 64);
    this.text = new Uint8Array(wasm.memory.buffer, wasm.text_buffer(), wasm.text_capacity());
    this.out = new Uint8Array(wasm.memory.buffer, wasm.out_buffer(), wasm.out_capacity());
  }

  /** The plaintext; null for a text the script's road refuses too; undefined for one too long for the module. */
  open(key: OpenerKey, text: string): Uint8Array | null | undefined {
    if (this.loaded !== key) {
      this.key.set(key.encKey, 0);
      this.key.set(key.macKey, 32);
      this.wasm.use_key();
      this.loaded = key;
    }
    const { read, written } = encoder.encodeInto(text, this.text);
    if (read < text.length) {
      // Written past what the module counts as used: a whole wipe overwrites it.
      this.wipe();
      return undefined;
    }
    const length = this.wasm.open_text(written);
    if (length === -2) return undefined;
    if (length < 0) return null;
    return this.out.slice(0, length);
  }

  /** Overwrites the key, texts and plaintexts the module holds. */
  wipe(): void {
    this.wasm.wipe();
    this.loaded = null;
  }

  holds(key: OpenerKey): boolean {
    return this.loaded === key;
  }
}

let installed: TextOpener | null = null;

/** Installs the opener compiled from text_open.wasm on this thread. */
export function installTextOpener(module: WebAssembly.Module): void {
  installed = new TextOpener(new WebAssembly.Instance(module).exports as unknown as TextOpenExports);
}

/** Fetches and installs the opener beside this module; the script's road stays when it cannot. */
export async function loadTextOpener(): Promise<void> {
  try {
    const response = await fetch(new URL("./text_open.wasm", import.meta.url));
    if (!response.ok) throw new Error(`status ${response.status}`);
    installTextOpener(await WebAssembly.compile(await response.arrayBuffer()));
  } catch (error) {
    console.warn("The text opener did not load; texts are opened by the script", error);
  }
}

/** This thread's opener, when one is installed. */
export function textOpener(): TextOpener | null {
  return installed;
}

/** Overwrites what the opener holds (at a job's end), or only when it holds `key` (a key wiped). */
export function wipeTextOpener(key?: OpenerKey): void {
  if (installed && (!key || installed.holds(key))) installed.wipe();
}
