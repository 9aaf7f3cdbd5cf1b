import { type FormEvent, useRef, useState } from "react";
import { appStore, type ExportLeftOut } from "../app_state";
import {
  Button,
  Callout,
  confirmDialog,
  DownloadIcon,
  errorMessage,
  Page,
  PageContent,
  PageHeader,
  PasswordInput,
  requestMasterPassword,
  Section,
  SectionBody,
  Select,
} from "../ui_foundation";
import type { ExportFormat, ExportType } from "../vault_transfer";

const ENCRYPTED_WARNING = "This file export will be encrypted. Keep it safe.";
const PLAIN_WARNING =
  "This export contains your vault data in an unencrypted format. You should not store or send the exported file over unsecure channels (such as email). Delete it immediately after you are done using it.";

const INDIVIDUAL_ONLY = "Only items in your individual vault will be exported. Organization items and attachments are not included.";

const EXPORT_TYPES: { value: ExportType; title: string; text: string }[] = [
  { value: "account", title: "Account restricted", text: "Use your account encryption key. Only importable into this account." },
  { value: "password", title: "Password protected", text: "Set a file password to encrypt the export and import it to any account." },
];

/** "a, b and c". */
const listed = (parts: string[]) => (parts.length < 2 ? parts.join("") : `${parts.slice(0, -1).join(", ")} and ${parts.at(-1)}`);

/** "2 item(s) and 1 folder(s)": what could not be decrypted; empty for nothing. */
function leftOutText({ items, folders }: ExportLeftOut): string {
  const parts = [];
  if (items > 0) parts.push(`${items} item(s)`);
  if (folders > 0) parts.push(`${folders} folder(s)`);
  return listed(parts);
}

/** "2 cards, 1 identity and 1 SSH key": the items the format has no place for. */
function kindsText({ cards, identities, sshKeys }: NonNullable<ExportLeftOut["kinds"]>): string {
  const parts = [];
  if (cards > 0) parts.push(cards === 1 ? "1 card" : `${cards} cards`);
  if (identities > 0) parts.push(identities === 1 ? "1 identity" : `${identities} identities`);
  if (sshKeys > 0) parts.push(sshKeys === 1 ? "1 SSH key" : `${sshKeys} SSH keys`);
  return listed(parts);
}

/** The question's sentences on what the export will not hold. */
function leftOutQuestion(leftOut: ExportLeftOut): string {
  let text = "";
  const unreadable = leftOutText(leftOut);
  if (unreadable) text += ` ${unreadable} could not be decrypted and will be left out.`;
  if (leftOut.kinds) text += ` A .csv file holds only logins and secure notes: ${kindsText(leftOut.kinds)} will be left out.`;
  return text;
}

export function ExportVaultScreen() {
  const [format, setFormat] = useState<ExportFormat>("json");
  const [exportType, setExportType] = useState<ExportType>("account");
  const [filePassword, setFilePassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  // Set once both questions are answered: the dialogs come before the busy mark.
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const protectedFile = format === "encrypted_json" && exportType === "password";

  const exportVault = async () => {
    const { exportVault, toast } = appStore.getState();
    const ask = async (leftOut: ExportLeftOut | null) => {
      let body = format === "encrypted_json" ? ENCRYPTED_WARNING : PLAIN_WARNING;
      if (leftOut) body += leftOutQuestion(leftOut);
      if (!(await confirmDialog({ title: "Confirm vault export", body, confirmLabel: "Export vault", risky: true }))) return false;
      if ((await requestMasterPassword("Export vault", "Enter your master password to export your vault data.")) === null) return false;
      setBusy(true);
      return true;
    };
    try {
      const outcome = await exportVault({ format, exportType, filePassword }, ask);
      if (!outcome?.written) return;
      const unreadable = outcome.leftOut ? leftOutText(outcome.leftOut) : "";
      toast(unreadable ? `Vault exported without ${unreadable} that could not be decrypted` : "Vault exported");
    } catch (error) {
      toast(errorMessage(error, "Export failed"), "error");
    } finally {
      setBusy(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    // One export at a time, from the first press to its end.
    if (running.current) return;
    const { toast } = appStore.getState();
    if (protectedFile && filePassword === "") return toast("File password is required", "error");
    if (protectedFile && filePassword !== confirmation) return toast("File passwords do not match", "error");
    running.current = true;
    void exportVault().finally(() => (running.current = false));
  };

  return (
    <Page>
      <PageHeader title="Export vault" back="/settings" />
      <PageContent>
        <Callout tone="info">{INDIVIDUAL_ONLY}</Callout>
        <form onSubmit={submit} className="flex flex-col gap-5">
          <Section>
            <SectionBody>
              <Select label="File format" value={format} onChange={(event) => setFormat(event.target.value as ExportFormat)}>
                <option value="json">.json</option>
                <option value="csv">.csv</option>
                <option value="encrypted_json">.json (Encrypted)</option>
              </Select>
              {format === "encrypted_json" && (
                <fieldset className="flex flex-col gap-3">
                  <legend className="mb-2 text-sm font-semibold text-fg">Export type</legend>
                  {EXPORT_TYPES.map((choice) => (
                    <label key={choice.value} className="flex cursor-pointer items-start gap-3">
                      <input
                        type="radio"
                        name="export-type"
                        value={choice.value}
                        checked={exportType === choice.value}
                        onChange={() => setExportType(choice.value)}
                        className="mt-1 accent-primary"
                      />
                      <span className="flex flex-col">
                        <span className="font-bold text-fg">{choice.title}</span>
                        <span className="text-sm text-muted">{choice.text}</span>
                      </span>
                    </label>
                  ))}
                </fieldset>
              )}
              {protectedFile && (
                <>
                  <PasswordInput label="File password" value={filePassword} onChange={setFilePassword} autoComplete="new-password" />
                  <PasswordInput
                    label="Confirm file password"
                    value={confirmation}
                    onChange={setConfirmation}
                    autoComplete="new-password"
                  />
                </>
              )}
            </SectionBody>
          </Section>
          <Button type="submit" loading={busy}>
            <DownloadIcon aria-hidden="true" className="size-4" />
            Export vault
          </Button>
        </form>
      </PageContent>
    </Page>
  );
}
