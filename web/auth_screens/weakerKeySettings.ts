import { confirmDialog } from "../ui_foundation";

/** The question the store asks before it derives the master key with weaker settings; its text says what changed. */
export function askAboutWeakerKeySettings(question: string): Promise<boolean> {
  return confirmDialog({ title: "Weaker key settings", body: question, confirmLabel: "Log in anyway", risky: true });
}
