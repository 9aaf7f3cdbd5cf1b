import { type SendDraft, SendKind } from "../../vault_crypto";

/** A text Send deleted a day from now, without password or limits. */
export function textSendDraft(name: string): SendDraft {
  return {
    type: SendKind.Text,
    name,
    notes: "",
    text: "hello",
    hidden: false,
    fileName: "",
    password: "",
    maxAccessCount: null,
    expirationDate: null,
    deletionDate: new Date(Date.now() + 86_400_000).toISOString(),
    disabled: false,
    hideEmail: false,
  };
}
