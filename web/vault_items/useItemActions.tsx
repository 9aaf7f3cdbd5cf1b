import { createContext, type ReactNode, useContext, useLayoutEffect, useMemo, useRef } from "react";
import { type NavigateFunction, useLocation, useNavigate } from "react-router";
import { appStore, openExternalUrl } from "../app_state";
import { confirmDialog, ensureReprompt, errorMessage } from "../ui_foundation";
import type { DecryptedCipher } from "../vault_crypto";
import { launchableUri } from "./itemDisplay";
import { computeTotp } from "./totp";
import { itemEditPath, itemViewPath, newItemPath, vaultListPath } from "./vaultUrl";

export interface ItemActions {
  view(item: DecryptedCipher): Promise<void>;
  edit(item: DecryptedCipher): Promise<void>;
  clone(item: DecryptedCipher): Promise<void>;
  copyUsername(item: DecryptedCipher): Promise<void>;
  copyPassword(item: DecryptedCipher): Promise<void>;
  copyTotp(item: DecryptedCipher): Promise<void>;
  copyNumber(item: DecryptedCipher): Promise<void>;
  copyCode(item: DecryptedCipher): Promise<void>;
  copyNotes(item: DecryptedCipher): Promise<void>;
  launch(item: DecryptedCipher): Promise<void>;
  favorite(item: DecryptedCipher): Promise<void>;
  remove(item: DecryptedCipher, goBack?: boolean): Promise<void>;
  restore(item: DecryptedCipher): Promise<void>;
}

function store() {
  return appStore.getState();
}

function toastError(error: unknown): void {
  store().toast(errorMessage(error), "error");
}

interface RouterRef {
  current: { navigate: NavigateFunction; search: string };
}

function makeItemActions(router: RouterRef): ItemActions {
  const navigate = (path: string) => void router.current.navigate(path);
  const search = () => router.current.search;
  // Runs the step only once the item may be used; a cancelled re-prompt ends it silently.
  const guarded =
    (step: (item: DecryptedCipher) => void | Promise<void>) =>
    async (item: DecryptedCipher): Promise<void> => {
      if (await ensureReprompt(item)) await step(item);
    };

  return {
    view: guarded((item) => navigate(itemViewPath(item.id, search()))),
    edit: guarded((item) => navigate(itemEditPath(item.id, search()))),
    clone: guarded((item) => navigate(newItemPath(search(), [["clone", item.id]]))),
    copyUsername: async (item) => store().copy(item.login?.username ?? "", "Username"),
    copyPassword: guarded((item) => store().copy(item.login?.password ?? "", "Password")),
    copyTotp: guarded(async (item) => {
      const code = await computeTotp(item.login?.totp ?? "");
      if (code) await store().copy(code.code, "Verification code");
    }),
    copyNumber: guarded((item) => store().copy(item.card?.number ?? "", "Number")),
    copyCode: guarded((item) => store().copy(item.card?.code ?? "", "Security code")),
    copyNotes: guarded((item) => store().copy(item.notes, "Notes")),
    launch: async (item) => {
      const uri = launchableUri(item);
      if (!uri) return;
      try {
        await openExternalUrl(uri);
      } catch (error) {
        toastError(error);
      }
    },
    favorite: async (item) => {
      const wasFavorite = item.favorite;
      try {
        await store().toggleFavorite(item);
        store().toast(wasFavorite ? "Item removed from favorites" : "Item added to favorites");
      } catch (error) {
        toastError(error);
      }
    },
    remove: async (item, goBack = false) => {
      if (!(await ensureReprompt(item))) return;
      const permanent = !!item.deletedDate;
      const confirmed = await confirmDialog(
        permanent
          ? {
              title: "Permanently delete item",
              body: "Are you sure you want to permanently delete this item? This cannot be undone.",
              confirmLabel: "Delete",
              danger: true,
            }
          : { title: "Delete item", body: "Do you really want to send this item to the trash?", confirmLabel: "Delete", danger: true },
      );
      if (!confirmed) return;
      try {
        await store().deleteCipher(item.id, permanent);
      } catch (error) {
        toastError(error);
        return;
      }
      store().toast(permanent ? "Item permanently deleted" : "Item sent to trash");
      if (goBack) navigate(vaultListPath(search()));
    },
    restore: async (item) => {
      try {
        await store().restoreCipher(item.id);
        store().toast("Item restored");
      } catch (error) {
        toastError(error);
      }
    },
  };
}

const ItemActionsContext = createContext<ItemActions | null>(null);

/**
 * Holds the one set of operations for everything below it. The set keeps its
 * identity across navigations and reads the current address when it acts, so
 * the rows of a long list are not drawn again on every keystroke of a search.
 */
export function ItemActionsProvider({ children }: { children: ReactNode }) {
  const navigate = useNavigate();
  const { search } = useLocation();
  const router = useRef({ navigate, search });
  useLayoutEffect(() => {
    router.current = { navigate, search };
  }, [navigate, search]);
  const actions = useMemo(() => makeItemActions(router), []);
  return <ItemActionsContext value={actions}>{children}</ItemActionsContext>;
}

/** One set of item operations for every place that acts on an item, with the same re-prompts and toasts. */
export function useItemActions(): ItemActions {
  const actions = useContext(ItemActionsContext);
  if (!actions) throw new Error("useItemActions is used outside an ItemActionsProvider");
  return actions;
}
