// A login by master password on the server the address picker names: the
// key-derivation settings fetched and the keys derived once per password, so
// a two-step answer or an e-mailed code reuses them. A stored account logged
// in afresh (its tokens were not kept) goes the same way to its own server.
// Settings weaker than those the account last used here are asked about
// before anything is derived from them, so a refusal sends nothing.
import {
  deriveLoginKeys,
  fetchKdfConfig,
  kdfWeakening,
  loginWithPassword,
  type LoginResult,
  type PreparedLoginKeys,
} from "../account_flows";
import { apiSendEmailLoginCode, getServerUrl, TwoStepRequiredError, type TwoStepSubmission } from "../server_api";
import { type KdfConfig, normalizeEmail } from "../vault_crypto";
import type { AccountRecord, KdfQuestion, SessionActions } from "./types";

export const WEAKER_KDF_REFUSED_MESSAGE = "Not logged in: the server's weaker key settings were refused, and nothing was sent.";

/** The user said no to weaker key settings: nothing was derived from them or sent. */
export class WeakerKdfRefused extends Error {
  constructor() {
    super(WEAKER_KDF_REFUSED_MESSAGE);
    this.name = "WeakerKdfRefused";
  }
}

type LogInActions = Pick<SessionActions, "logIn" | "sendLoginEmailCode" | "forgetLogIn">;

interface PendingLogIn {
  email: string;
  keys: PreparedLoginKeys;
  /** Set when a stored account is logged in afresh: its own server, and the user the answer must be. */
  renewal?: { server: string; userId: string };
}

/** The settings a stored account of this e-mail on this server last used, or null. */
export type StoredKdf = (email: string, server: string) => KdfConfig | null;

/** The server's settings for this e-mail, once they are no weaker than `stored` or the user agreed to them. */
async function agreedKdfConfig(email: string, server: string, stored: KdfConfig | null, ask?: KdfQuestion): Promise<KdfConfig> {
  const kdf = await fetchKdfConfig(email, server);
  const weaker = kdfWeakening(kdf, stored);
  if (weaker !== null && !(await ask?.(weaker))) throw new WeakerKdfRefused();
  return kdf;
}

export function createLogInActions(completeLogin: (result: LoginResult) => Promise<void>, storedKdf: StoredKdf = () => null) {
  // The keys of the login waiting for its second step; the master key is a secret, so kept only that long.
  let pending: PendingLogIn | null = null;

  const actions: LogInActions = {
    async logIn(email, password, twoStep?: TwoStepSubmission, ask?: KdfQuestion) {
      const normalized = normalizeEmail(email);
      if (!twoStep || pending?.email !== normalized) {
        pending = null;
        const server = getServerUrl();
        const kdf = await agreedKdfConfig(normalized, server, storedKdf(normalized, server), ask);
        pending = { email: normalized, keys: { ...(await deriveLoginKeys(normalized, password, kdf)), kdf } };
      }
      const { keys, renewal } = pending;
      let result: LoginResult;
      try {
        result = await loginWithPassword(renewal?.server ?? getServerUrl(), email, keys, twoStep);
      } catch (error) {
        // A refused password drops the keys; a second step may be answered again with them.
        if (!twoStep && !(error instanceof TwoStepRequiredError)) pending = null;
        throw error;
      }
      pending = null;
      if (renewal && result.account.userId !== renewal.userId) throw new Error("Login failed");
      await completeLogin(result);
    },

    async sendLoginEmailCode() {
      if (!pending) return;
      if (pending.renewal) await apiSendEmailLoginCode(pending.email, pending.keys.serverHash, pending.renewal.server);
      else await apiSendEmailLoginCode(pending.email, pending.keys.serverHash);
    },

    forgetLogIn() {
      pending = null;
    },
  };

  /**
   * A fresh login of a stored account on its own server. When it asks for a
   * second step, its keys wait for `logIn` with the code, as a new login's do.
   */
  const renewLogIn = async (
    account: Pick<AccountRecord, "email" | "serverUrl" | "userId" | "kdf">,
    password: string,
    ask?: KdfQuestion,
  ): Promise<LoginResult> => {
    pending = null;
    const email = normalizeEmail(account.email);
    const kdf = await agreedKdfConfig(email, account.serverUrl, account.kdf, ask);
    const keys = { ...(await deriveLoginKeys(email, password, kdf)), kdf };
    try {
      return await loginWithPassword(account.serverUrl, account.email, keys, null);
    } catch (error) {
      if (error instanceof TwoStepRequiredError) pending = { email, keys, renewal: { server: account.serverUrl, userId: account.userId } };
      throw error;
    }
  };

  return { ...actions, renewLogIn };
}
