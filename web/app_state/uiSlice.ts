// Toasts, copying with the later clearing of the clipboard, the settings and
// the generator history.
import { APP_NAME } from "../server_api";
import { clearCopiedText, clearHostCopyLater, type CopiedThrough, writeClipboard } from "./clipboard";
import { TIMEOUT_NEVER } from "./settings";
import type { StoreContext } from "./storeContext";
import type { UiActions } from "./types";

const HISTORY_LIMIT = 100;
const SUCCESS_TOAST_MS = 2_500;
const ERROR_TOAST_MS = 5_000;

export const KEY_NOT_KEPT_MESSAGE = `There is no keyring to keep your key in: the vault stays open until ${APP_NAME} closes, and the next start asks for your master password.`;

// Toast ids are page-wide, so they never repeat while the page lives.
let lastToastId = 0;

export function createUiSlice(ctx: StoreContext): UiActions {
  const toast: UiActions["toast"] = (message, kind = "success") => {
    const id = ++lastToastId;
    ctx.set({ toasts: [...ctx.get().toasts, { id, message, kind }] });
    setTimeout(() => ctx.get().dismissToast(id), kind === "error" ? ERROR_TOAST_MS : SUCCESS_TOAST_MS);
  };

  // A key that cannot be protected is never stored plain: without a keyring it
  // lasts this run only, and the user learns it when choosing, not at the next start.
  const tellIfKeyNotKept = async (userId: string) => {
    await ctx.records.secrets.settled();
    const { account, settings } = ctx.get();
    if (account?.userId !== userId || settings.vaultTimeout !== TIMEOUT_NEVER || !account.autoUnlockKey) return;
    if (ctx.records.find(userId)?.autoUnlockKey == null) toast(KEY_NOT_KEPT_MESSAGE, "error");
  };

  return {
    toast,

    dismissToast(id) {
      const toasts = ctx.get().toasts;
      if (toasts.some((toast) => toast.id === id)) ctx.set({ toasts: toasts.filter((toast) => toast.id !== id) });
    },

    showSyncFailureHere() {
      ctx.set({ syncFailureShown: ctx.get().syncFailureShown + 1 });
      let shown = true;
      return () => {
        if (shown) ctx.set({ syncFailureShown: ctx.get().syncFailureShown - 1 });
        shown = false;
      };
    },

    async copy(text, label) {
      await ctx.get().tryCopy(text, label);
    },

    async tryCopy(text, label) {
      let through: CopiedThrough;
      try {
        through = await writeClipboard(text);
      } catch {
        toast("Could not copy to clipboard", "error");
        return false;
      }
      toast(label ? `${label} copied` : "Copied");
      const delay = ctx.get().settings.clearClipboard;
      if (delay <= 0) return true;
      if (through === "host") {
        void clearHostCopyLater(text, delay * 1_000).catch(() => {});
        return true;
      }
      if (ctx.clipboardClearing !== null) clearTimeout(ctx.clipboardClearing);
      ctx.clipboardClearing = setTimeout(() => {
        ctx.clipboardClearing = null;
        void clearCopiedText(text, through).catch(() => {});
      }, delay * 1_000);
      return true;
    },

    updateSettings(patch) {
      // Stored by the set, before anything else changes: a refused write leaves the state as it was.
      ctx.set({ settings: { ...ctx.get().settings, ...patch } });
      if (!("vaultTimeout" in patch)) return;
      const { account, unlockedKeys, status } = ctx.get();
      if (account) {
        const keepKey = patch.vaultTimeout === TIMEOUT_NEVER && status === "unlocked" && unlockedKeys !== null;
        ctx.updateAccount({ autoUnlockKey: keepKey ? unlockedKeys.userKey.toB64() : null });
        if (keepKey) void tellIfKeyNotKept(account.userId);
      }
      // Away from "Never", no account may keep a key that opens its vault without a prompt.
      if (patch.vaultTimeout !== TIMEOUT_NEVER) {
        for (const stored of Object.values(ctx.records.loadAccounts())) {
          if (stored.userId === account?.userId || stored.autoUnlockKey == null) continue;
          ctx.records.patchStored(stored.userId, { autoUnlockKey: null });
        }
      }
    },

    addGeneratorHistory(value) {
      const entry = { value, date: new Date(ctx.now()).toISOString() };
      const list = [entry, ...ctx.get().generatorHistory.filter((old) => old.value !== value)].slice(0, HISTORY_LIMIT);
      ctx.set({ generatorHistory: list });
    },

    clearGeneratorHistory() {
      ctx.set({ generatorHistory: [] });
    },

    noteDiscardedAtLock(userId) {
      ctx.discardedAtLock.add(userId);
    },
  };
}
