// The one way the page reaches the host: `invoke` over the command bridge.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

const NO_HOST = "the host's command bridge is not available";

// The page's window in the app; Node (the tests) has only the global scope.
function bridge(): QuillockBridge | undefined {
  return (globalThis.window ?? (globalThis as { __QUILLOCK__?: QuillockBridge })).__QUILLOCK__;
}

/** True when the host's command bridge is in the page. */
export function hasHost(): boolean {
  return bridge() !== undefined;
}

// Resolves with the host's JSON answer; rejects with an Error whose message
// is the host's error text.
export async function invoke<T>(cmd: string, args?: InvokeArgs, options?: QuillockInvokeOptions): Promise<T> {
  const host = bridge();
  if (!host) throw new Error(NO_HOST);
  try {
    return (await host.invoke(cmd, args, options)) as T;
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}
