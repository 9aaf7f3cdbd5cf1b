// A client just thick enough to drive the server over real HTTP.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { multipartBody } from "../src/multipart.ts";
import { createVaultServer, type VaultServer } from "../src/server.ts";

export const T0 = Date.parse("2025-03-01T12:00:00Z");

/** One server per test file, emptied and set to T0 before each test. */
export function useServer(): { server: VaultServer } {
  const holder = {} as { server: VaultServer };
  beforeAll(async () => {
    holder.server = await createVaultServer({ port: 0 });
  });
  afterAll(() => holder.server.close());
  beforeEach(() => {
    holder.server.control.reset();
    holder.server.control.setTime(T0);
  });
  return holder;
}

export interface Reply {
  status: number;
  // Replies are whatever JSON the server chose.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  body: any;
  text: string;
  headers: Headers;
}

export async function call(
  server: VaultServer,
  method: string,
  path: string,
  options: {
    token?: string;
    json?: unknown;
    form?: Record<string, string>;
    raw?: BodyInit | Buffer;
    headers?: Record<string, string>;
  } = {},
): Promise<Reply> {
  const headers: Record<string, string> = { ...options.headers };
  let body = options.raw as BodyInit | undefined;
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  if (options.json !== undefined) {
    headers["Content-Type"] = "application/json; charset=utf-8";
    body = JSON.stringify(options.json);
  }
  if (options.form) {
    headers["Content-Type"] = "application/x-www-form-urlencoded; charset=utf-8";
    body = new URLSearchParams(options.form).toString();
  }
  const res = await fetch(server.url + path, { method, headers, body });
  const text = await res.text();
  let parsed: unknown = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = text;
  }
  return { status: res.status, body: parsed, text, headers: res.headers };
}

export function registerBody(email: string, overrides: Record<string, unknown> = {}) {
  return {
    email,
    name: "Tess",
    masterPasswordHash: `hash-of-${email}`,
    masterPasswordHint: null,
    key: "2.userkey|iv|mac",
    kdf: 0,
    kdfIterations: 600000,
    kdfMemory: null,
    kdfParallelism: null,
    keys: { publicKey: `pub-${email}`, encryptedPrivateKey: "2.priv|iv|mac" },
    ...overrides,
  };
}

export function passwordForm(email: string, extra: Record<string, string> = {}) {
  return {
    grant_type: "password",
    username: email,
    password: `hash-of-${email}`,
    scope: "api offline_access",
    client_id: "desktop",
    deviceType: "6",
    deviceIdentifier: `device-of-${email}`,
    deviceName: "windows",
    ...extra,
  };
}

export async function register(server: VaultServer, email: string, overrides: Record<string, unknown> = {}) {
  const reply = await call(server, "POST", "/identity/accounts/register", { json: registerBody(email, overrides) });
  if (reply.status !== 200) throw new Error(`register ${email}: ${reply.text}`);
}

export async function login(server: VaultServer, email: string, extra: Record<string, string> = {}) {
  const reply = await call(server, "POST", "/identity/connect/token", { form: passwordForm(email, extra) });
  if (reply.status !== 200) throw new Error(`login ${email}: ${reply.text}`);
  return reply.body as { access_token: string; refresh_token: string; [k: string]: unknown };
}

/** Registers and logs in; returns the access token. */
export async function account(server: VaultServer, email: string): Promise<string> {
  await register(server, email);
  return (await login(server, email)).access_token;
}

export function errorOf(message: string) {
  return {
    message,
    validationErrors: { "": [message] },
    errorModel: { message, object: "error" },
    error: "",
    error_description: "",
    exceptionMessage: null,
    exceptionStackTrace: null,
    innerExceptionMessage: null,
    object: "error",
  };
}

export function loginCipher(overrides: Record<string, unknown> = {}) {
  return {
    type: 1,
    organizationId: null,
    folderId: null,
    favorite: false,
    reprompt: 0,
    key: null,
    name: "2.name|iv|mac",
    notes: null,
    login: { username: "2.user|iv|mac", password: null, totp: null, passwordRevisionDate: null, uris: null },
    card: null,
    identity: null,
    secureNote: null,
    sshKey: null,
    lastKnownRevisionDate: null,
    fields: null,
    passwordHistory: null,
    ...overrides,
  };
}

export function multipart(fileName: string, data: Buffer, part = "data"): { raw: Buffer; headers: Record<string, string> } {
  const { body, contentType } = multipartBody(fileName, data, part);
  return { raw: body, headers: { "Content-Type": contentType } };
}

export const JWT_PAYLOAD = (token: string) => JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString());
