// The one way the page reaches the host: `invoke` over the command bridge.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export const NO_HOST = "the host's command bridge is not available";

// Resolves with the host's JSON answer; rejects with its error text.
export async function invoke<T>(cmd: string, args?: InvokeArgs, options?: QuillockInvokeOptions): Promise<T> {
  const bridge = globalThis.window?.__QUILLOCK__;
  if (!bridge) throw NO_HOST;
  return (await bridge.invoke(cmd, args, options)) as T;
}
