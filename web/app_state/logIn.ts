// A login by master password on the server the address picker names: the
// key-derivation settings fetched and the keys derived once per password, so
// a two-step answer or an e-mailed code reuses them.
import {
  deriveLoginKeys,
  fetchKdfConfig,
  loginWithPassword,
  type LoginResult,
  type PreparedLoginKeys,
  type TwoStepSubmission,
} from "../account_flows";
import { apiSendEmailLoginCode, getServerUrl, TwoStepRequiredError } from "../server_api";
import { normalizeEmail } from "../vault_crypto";
import type { SessionActions } from "./types";

type LogInActions = Pick<SessionActions, "logIn" | "sendLoginEmailCode" | "forgetLogIn">;

export function createLogInActions(completeLogin: (result: LoginResult) => Promise<void>): LogInActions {
  // The keys of the login waiting for its second step; the master key is a secret, so kept only that long.
  let pending: { email: string; keys: PreparedLoginKeys } | null = null;

  return {
    async logIn(email, password, twoStep?: TwoStepSubmission) {
      const normalized = normalizeEmail(email);
      const server = getServerUrl();
      if (!twoStep || pending?.email !== normalized) {
        pending = null;
        const kdf = await fetchKdfConfig(normalized);
        pending = { email: normalized, keys: { ...(await deriveLoginKeys(normalized, password, kdf)), kdf } };
      }
      let result: LoginResult;
      try {
        result = await loginWithPassword(server, email, password, pending.keys, twoStep);
      } catch (error) {
        // A refused password drops the keys; a second step may be answered again with them.
        if (!twoStep && !(error instanceof TwoStepRequiredError)) pending = null;
        throw error;
      }
      pending = null;
      await completeLogin(result);
    },

    async sendLoginEmailCode() {
      if (!pending) return;
      await apiSendEmailLoginCode(pending.email, pending.keys.serverHash);
    },

    forgetLogIn() {
      pending = null;
    },
  };
}
