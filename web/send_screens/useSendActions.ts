import { useMemo } from "react";
import { type NavigateFunction, useNavigate } from "react-router";
import { activeServerUrl, appStore } from "../app_state";
import { confirmDialog, errorMessage } from "../ui_foundation";
import { type DecryptedSend, sendShareLink } from "../vault_crypto";

export interface SendActions {
  copyLink(send: DecryptedSend): Promise<void>;
  edit(send: DecryptedSend): void;
  removePassword(send: DecryptedSend): Promise<void>;
  remove(send: DecryptedSend, then?: () => void): Promise<void>;
}

function store() {
  return appStore.getState();
}

function toastError(error: unknown): void {
  store().toast(errorMessage(error, "Something went wrong"), "error");
}

/** The link of a Send on the active account's server; throws for a Send without readable key material. */
export function sendLink(send: DecryptedSend): string {
  return sendShareLink(activeServerUrl(), send);
}

function makeSendActions(navigate: NavigateFunction): SendActions {
  return {
    async copyLink(send) {
      let link: string;
      try {
        link = sendLink(send);
      } catch (error) {
        toastError(error);
        return;
      }
      await store().copy(link, "Send link");
    },
    edit(send) {
      void navigate(`/send/${send.id}`);
    },
    async removePassword(send) {
      const confirmed = await confirmDialog({
        title: "Remove password",
        body: "Are you sure you want to remove the password?",
        confirmLabel: "Remove",
        risky: true,
      });
      if (!confirmed) return;
      try {
        await store().removeSendPassword(send.id);
      } catch (error) {
        toastError(error);
        return;
      }
      store().toast("Password removed");
    },
    async remove(send, then) {
      const confirmed = await confirmDialog({
        title: "Delete Send",
        body: "Are you sure you want to delete this Send?",
        confirmLabel: "Delete",
        danger: true,
      });
      if (!confirmed) return;
      try {
        await store().deleteSend(send.id);
      } catch (error) {
        toastError(error);
        return;
      }
      store().toast("Send deleted");
      then?.();
    },
  };
}

/** The four Send actions the list and the form share. */
export function useSendActions(): SendActions {
  const navigate = useNavigate();
  return useMemo(() => makeSendActions(navigate), [navigate]);
}
