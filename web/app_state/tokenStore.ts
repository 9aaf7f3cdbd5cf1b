// The token store the server client reads on every request: the active
// account's tokens, refreshed tokens written back to the record they belong
// to, and the end of a session the server refused.
import type { AccountTokens, TokenOwner, TokenStore } from "../server_api";
import type { StoreContext } from "./storeContext";
import type { AccountRecord } from "./types";

export function createTokenStore(ctx: StoreContext): TokenStore {
  const { records } = ctx;
  const ownsSession = (account: AccountRecord | null, owner: TokenOwner): account is AccountRecord =>
    account !== null &&
    (owner.userId === null || owner.userId === account.userId) &&
    (account.tokens === null || account.tokens.refreshToken === owner.refreshToken);

  return {
    get: () => ctx.get().account?.tokens ?? null,
    serverUrl: () => ctx.get().account?.serverUrl ?? null,
    set(tokens: AccountTokens, owner: TokenOwner) {
      const account = ctx.get().account;
      if (ownsSession(account, owner)) {
        // In memory first: the next request needs them even when storage refuses the write.
        const record = { ...account, tokens };
        ctx.set({ account: record });
        try {
          records.save(record);
        } catch (error) {
          console.warn("Could not store the refreshed tokens", error);
        }
        return;
      }
      // A refresh that finished after a switch belongs to its own account's record.
      if (owner.userId !== null && owner.userId !== ctx.get().account?.userId) {
        const known = records.knownSecret(owner.userId, "tokens");
        const current = known ? (JSON.parse(known) as AccountTokens) : null;
        if (current && current.refreshToken !== owner.refreshToken) return;
        try {
          records.patchStored(owner.userId, { tokens });
        } catch (error) {
          console.warn("Could not store the refreshed tokens", error);
        }
      }
    },
    onAuthFailure(owner: TokenOwner) {
      // Only the session that was refused ends; an account made active meanwhile stays.
      if (!ownsSession(ctx.get().account, owner)) return;
      ctx.get().toast("Your session has expired. Please log in again.", "error");
      ctx.get().logout();
    },
  };
}
