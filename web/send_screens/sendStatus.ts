import type { BadgeTone } from "../ui_foundation";
import type { DecryptedSend } from "../vault_crypto";

export interface SendStatus {
  label: string;
  tone: Extract<BadgeTone, "danger" | "warning">;
}

type StatusFields = Pick<DecryptedSend, "disabled" | "deletionDate" | "expirationDate" | "maxAccessCount" | "accessCount">;

/** The badge of a Send row at `now`; the first rule that holds decides. */
export function sendStatus(send: StatusFields, now = Date.now()): SendStatus | null {
  if (send.disabled) return { label: "Disabled", tone: "danger" };
  if (Date.parse(send.deletionDate) < now) return { label: "Pending deletion", tone: "danger" };
  if (send.expirationDate && Date.parse(send.expirationDate) < now) return { label: "Expired", tone: "warning" };
  if (send.maxAccessCount !== null && send.accessCount >= send.maxAccessCount)
    return { label: "Max access count reached", tone: "warning" };
  return null;
}
