// Whether the writes to local storage last. The web view keeps a write the
// disk refused (full, read-only, a folder it cannot open) in memory and tells
// the page nothing, so the host looks at the data folder: once at start, so a
// folder that cannot be written is named before the log-in, and after each
// run of writes. What it finds is the store's `storageProblem`, shown above
// every screen while it lasts.
import { type DataFolderState, hasHost, hostCommands } from "../host_bindings";
import type { KeyValueStorage } from "./storage";

export function storageProblemMessage({ path, problem }: DataFolderState): string {
  return `Quillock cannot save to its data folder ${path}: ${problem}. What you change now is lost when Quillock closes.`;
}

export class DataFolderWatch {
  private bytes = 0;
  /** A check is asked for and has not begun: later writes join it. */
  private pending = false;
  private checking: Promise<void> | null = null;

  /** `report` takes the message to show, or null once the folder takes writes again. */
  constructor(private readonly report: (message: string | null) => void) {}

  /** Local storage behind the watch: each write is noted, and checked once the writes of this turn are made. */
  watching(storage: KeyValueStorage): KeyValueStorage {
    return {
      getItem: (key) => storage.getItem(key),
      setItem: (key, value) => {
        storage.setItem(key, value);
        // Stored as UTF-16.
        this.wrote(2 * (key.length + value.length));
      },
      removeItem: (key) => {
        storage.removeItem(key);
        this.wrote(0);
      },
    };
  }

  wrote(bytes: number): void {
    this.bytes += bytes;
    if (this.pending) return;
    this.pending = true;
    // After the writes of this turn and any check under way: a run of writes (an import, say) asks a few times, not each time.
    void Promise.resolve()
      .then(() => this.checking)
      .then(() => this.check());
  }

  /** Asks the host about the folder, for the writes made since the last check; never fails. */
  async check(): Promise<void> {
    while (this.checking) await this.checking;
    this.pending = false;
    if (!hasHost()) return;
    const bytes = this.bytes;
    this.bytes = 0;
    this.checking = hostCommands.checkDataFolder(bytes).then(
      (state) => this.report(state.problem === null ? null : storageProblemMessage(state)),
      (error: unknown) => console.warn("Could not check the data folder", error),
    );
    await this.checking;
    this.checking = null;
  }
}
