import { toBase64Url, utf8Encode } from "../bytes";
import { DEFAULT_KDF_CONFIG, TwoStepProvider } from "../vault_crypto";
import { ApiError, errorMessageFrom, isJsonObject } from "./apiError";
import { apiRequest } from "./apiRequest";
import { tokenRequest } from "./checkedAnswer";
import { clientHeaders, getDeviceInfo } from "./deviceInfo";
import { encodeForm, FORM_CONTENT_TYPE } from "./formEncoding";
import { readRememberedTwoStepToken, removeRememberedTwoStepToken, writeRememberedTwoStepToken } from "./rememberedTwoStep";
import { EMPTY_BODY, recordOf } from "./replyShape";
import { getServerUrl } from "./serverUrl";

export interface PreloginResponse {
  kdf: number;
  kdfIterations: number;
  kdfMemory: number | null;
  kdfParallelism: number | null;
  salt: string | null;
}

/** A two-step code the user entered on the login screen. */
export interface TwoStepSubmission {
  /** The code with all white space removed. */
  token: string;
  provider: TwoStepProvider;
  remember: boolean;
}

/** The members of a successful token reply the client reads. */
export interface TokenResponse {
  access_token: string;
  refresh_token: string;
  Key?: string | null;
  key?: string | null;
  PrivateKey?: string | null;
  privateKey?: string | null;
  Kdf?: number;
  KdfIterations?: number;
  KdfMemory?: number | null;
  KdfParallelism?: number | null;
  TwoFactorToken?: string;
  [member: string]: unknown;
}

const TOKEN_RESPONSE = recordOf<TokenResponse>({ access_token: "string", refresh_token: "string" });

/** The registration request; keys in this order. */
export interface RegisterBody {
  email: string;
  name: string;
  masterPasswordHash: string;
  masterPasswordHint: string | null;
  key: string;
  kdf: number;
  kdfIterations: number;
  kdfMemory: number | null;
  kdfParallelism: number | null;
  keys: { publicKey: string; encryptedPrivateKey: string };
}

export class TwoStepRequiredError extends Error {
  /** Provider numbers, in the server's order. */
  readonly providers: number[];
  /** Per provider number (as text), what the server tells about it. */
  readonly providerData: Record<string, unknown>;

  constructor(providers: number[], providerData: Record<string, unknown>) {
    super("Two-step login required");
    this.name = "TwoStepRequiredError";
    this.providers = providers;
    this.providerData = providerData;
  }
}

function firstPresent(reply: Record<string, unknown>, ...names: string[]): unknown {
  for (const name of names) if (reply[name] !== undefined && reply[name] !== null) return reply[name];
  return undefined;
}

function numberOr<T>(value: unknown, fallback: T): number | T {
  return typeof value === "number" ? value : fallback;
}

/** A login asks the picker's server, or the server of the account it renews. */
export async function requestPrelogin(email: string, server = getServerUrl()): Promise<PreloginResponse> {
  const data = await apiRequest<Record<string, unknown>>("POST", "/identity/accounts/prelogin", recordOf({}), {
    auth: false,
    body: { email },
    server,
  });
  return {
    kdf: numberOr(firstPresent(data, "kdf", "Kdf"), 0),
    kdfIterations: numberOr(firstPresent(data, "kdfIterations", "KdfIterations"), DEFAULT_KDF_CONFIG.kdfIterations),
    kdfMemory: numberOr(firstPresent(data, "kdfMemory", "KdfMemory"), null),
    kdfParallelism: numberOr(firstPresent(data, "kdfParallelism", "KdfParallelism"), null),
    salt: typeof data.salt === "string" ? data.salt : null,
  };
}

/** The providers the server demands, or null when the refusal is no two-step demand. */
function twoStepDemand(reply: unknown): TwoStepRequiredError | null {
  if (!isJsonObject(reply)) return null;
  const byProvider = firstPresent(reply, "TwoFactorProviders2", "twoFactorProviders2");
  const list = firstPresent(reply, "TwoFactorProviders", "twoFactorProviders");
  if (byProvider === undefined && list === undefined) return null;
  const providerData = isJsonObject(byProvider) ? byProvider : {};
  // The server writes provider numbers as text.
  const names: unknown[] = Array.isArray(list) ? list : Object.keys(providerData);
  const providers = names.map((name) => Number(name)).filter((n) => Number.isInteger(n));
  return new TwoStepRequiredError(providers, providerData);
}

/** The password grant: a session for the account, or a two-step demand. */
export async function requestPasswordToken(
  email: string,
  serverHash: string,
  submission?: TwoStepSubmission | null,
  server = getServerUrl(),
): Promise<TokenResponse> {
  const device = await getDeviceInfo();
  const fields: Array<[string, string]> = [
    ["grant_type", "password"],
    ["username", email],
    ["password", serverHash],
    ["scope", "api offline_access"],
    ["client_id", device.clientName],
    ["deviceType", String(device.type)],
    ["deviceIdentifier", device.identifier],
    ["deviceName", device.name],
  ];
  const remembered = submission ? null : await readRememberedTwoStepToken(email);
  if (submission) {
    fields.push(
      ["twoFactorToken", submission.token],
      ["twoFactorProvider", String(submission.provider)],
      ["twoFactorRemember", submission.remember ? "1" : "0"],
    );
  } else if (remembered) {
    fields.push(["twoFactorToken", remembered], ["twoFactorProvider", String(TwoStepProvider.Remember)], ["twoFactorRemember", "0"]);
  }

  const request = {
    method: "POST",
    headers: {
      "Content-Type": FORM_CONTENT_TYPE,
      Accept: "application/json",
      "Auth-Email": toBase64Url(utf8Encode(email)),
      ...(await clientHeaders()),
    },
    body: encodeForm(fields),
  };
  const tokens = await tokenRequest(`${server}/identity/connect/token`, request, TOKEN_RESPONSE, ({ status, body }) => {
    const demand = twoStepDemand(body);
    if (!demand) return new ApiError(errorMessageFrom(body, "Login failed"), status, body);
    // The server no longer accepts the remembered token.
    if (remembered) removeRememberedTwoStepToken(email);
    return demand;
  });
  if (typeof tokens.TwoFactorToken === "string" && tokens.TwoFactorToken !== "") {
    await writeRememberedTwoStepToken(email, tokens.TwoFactorToken);
  }
  return tokens;
}

/** Answered by a small record of its own. */
export async function apiRegister(body: RegisterBody): Promise<unknown> {
  return apiRequest("POST", "/identity/accounts/register", recordOf({}), { auth: false, body, server: getServerUrl() });
}

export async function apiPasswordHint(email: string): Promise<void> {
  return apiRequest("POST", "/api/accounts/password-hint", EMPTY_BODY, { auth: false, body: { email }, server: getServerUrl() });
}

export async function apiSendEmailLoginCode(email: string, masterPasswordHash: string, server = getServerUrl()): Promise<void> {
  return apiRequest("POST", "/api/two-factor/send-email-login", EMPTY_BODY, {
    auth: false,
    body: { email, masterPasswordHash },
    server,
  });
}
