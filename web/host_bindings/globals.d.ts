// What the host's page scripts put on `window` before the page runs.
export {};

declare global {
  interface QuillockInvokeOptions {
    // Travel beside the message as the command's headers.
    headers?: Record<string, string> | Headers;
  }

  interface QuillockBridge {
    // Bytes (Uint8Array or ArrayBuffer) as `args` travel as the command's
    // body. Rejects with the host's error text (a string).
    invoke(cmd: string, args?: Record<string, unknown> | Uint8Array | ArrayBuffer, options?: QuillockInvokeOptions): Promise<unknown>;
  }

  interface QuillockOsFacts {
    readonly eol: string;
    readonly os_type: string;
    readonly platform: string;
    readonly family: string;
    readonly version: string;
    readonly arch: string;
    readonly exe_extension: string;
  }

  interface Window {
    readonly __QUILLOCK__?: QuillockBridge;
    readonly __QUILLOCK_OS__?: QuillockOsFacts;
  }
}
