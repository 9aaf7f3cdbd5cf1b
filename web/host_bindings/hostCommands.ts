// The page's side of the host: the host's own commands (secret protection and
// the biometric secret store) wrapped once, and the platform-service bindings,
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

export interface BiometricStatusReply {
  available: boolean;
  kind: string;
}

const own = <T>(command: string, args: Record<string, unknown>) => hostCall(() => invoke<T>(command, args));

export const hostCommands = {
  protectText: (text: string) => own<string>("protect_text", { text }),
  unprotectText: (data: string) => own<string>("unprotect_text", { data }),
  biometricStatus: () => own<BiometricStatusReply>("biometric_status", {}),
  biometricStore: (key: string, secret: string, reason: string) => own<null>("biometric_store", { key, secret, reason }),
  biometricRetrieve: (key: string, reason: string) => own<string | null>("biometric_retrieve", { key, reason }),
  biometricRemove: (key: string) => own<null>("biometric_remove", { key }),
};
