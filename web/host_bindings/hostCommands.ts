// The page's side of the host: the host's own commands (secret protection, the
// check of the data folder and the biometric secret store) wrapped once, and the platform-service bindings,
// each loaded on first use and then reused.
import { invoke } from "./core";

export { hasHost } from "./core";

/** The bridge rejects with the host's error text; callers get it as an Error with that message. */
export async function hostCall<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}

const bindingLoaders = {
  http: () => import("./http"),
  os: () => import("./os"),
  clipboard: () => import("./clipboard"),
  opener: () => import("./opener"),
  dialog: () => import("./dialog"),
  fs: () => import("./fs"),
};
type Bindings = typeof bindingLoaders;
const loadedBindings = new Map<keyof Bindings, Promise<unknown>>();

export function hostBinding<K extends keyof Bindings>(name: K): ReturnType<Bindings[K]> {
  let binding = loadedBindings.get(name);
  if (!binding) {
    // A binding that failed to load is tried again by the next call.
    binding = bindingLoaders[name]().catch((error: unknown) => {
      loadedBindings.delete(name);
      throw error;
    });
    loadedBindings.set(name, binding);
  }
  return binding as ReturnType<Bindings[K]>;
}

/** The host's answer to opening a value whose key the keyring no longer holds (or that this run removed). */
export const PROTECTION_KEY_GONE = "The key that protected this data is no longer in the keyring";

/** The profile's data folder, and why it cannot take a write now (null when it can). */
export interface DataFolderState {
  path: string;
  problem: string | null;
}

export interface BiometricStatusReply {
  available: boolean;
  kind: string;
}

// The names called here and in the service bindings are exactly those the host registers in its command
// table; a host test (command_table_test.cpp) reads these files and holds the two lists together.
const own = <T>(command: string, args: Record<string, unknown>) => hostCall(() => invoke<T>(command, args));

export const hostCommands = {
  /** Under the key named `key` (made when the keyring has none), or the one per-user key without it. */
  protectText: (text: string, key?: string) => own<string>("protect_text", key === undefined ? { text } : { text, key }),
  unprotectText: (data: string, key?: string) => own<string>("unprotect_text", key === undefined ? { data } : { data, key }),
  /** Resolves once the keyring holds no key of that name; fails with the keyring's text. */
  forgetProtectionKey: (key: string) => own<null>("forget_protection_key", { key }),
  /** `bytes`: the size of the writes just made, which the disk must have room for. */
  checkDataFolder: (bytes: number) => own<DataFolderState>("check_data_folder", { bytes }),
  biometricStatus: () => own<BiometricStatusReply>("biometric_status", {}),
  biometricStore: (key: string, secret: string, reason: string) => own<null>("biometric_store", { key, secret, reason }),
  biometricRetrieve: (key: string, reason: string) => own<string | null>("biometric_retrieve", { key, reason }),
  biometricRemove: (key: string) => own<null>("biometric_remove", { key }),
  /** The page's process ends after the answer and the app loads again, which takes `handover` once. */
  renewPage: (handover: string) => own<null>("renew_page", { handover }),
  takePageHandover: () => own<string | null>("take_page_handover", {}),
  /** A spare page is started, off screen, for the next renewal to show. */
  preparePageRenewal: () => own<null>("prepare_page_renewal", {}),
  /** The spare page's wait for its turn: once shown, the hand-over and the address the page before showed. */
  takeSpareTurn: (spare: string) => own<{ handover: string | null; address: string }>("take_page_handover", { spare }),
  /** GTK's own drawing (drop-down lists, dialogs) takes the page's theme. */
  setWindowTheme: (dark: boolean) => own<null>("set_window_theme", { dark }),
  /** The page's answer to the window's close button: close now, or not until it answers again. */
  answerClose: (close: boolean) => own<null>("answer_close", { close }),
};
