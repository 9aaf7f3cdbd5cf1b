import { type FormEvent, useState } from "react";
import { appStore, saveFileThroughHost } from "../app_state";
import { Button } from "../ui_foundation/Button";
import { Callout } from "../ui_foundation/Callout";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { errorMessage } from "../ui_foundation/errorMessage";
import { DownloadIcon } from "../ui_foundation/icons";
import { Page, PageContent, PageHeader } from "../ui_foundation/Page";
import { PasswordInput } from "../ui_foundation/PasswordInput";
import { requestMasterPassword } from "../ui_foundation/reprompt";
import { Section, SectionBody } from "../ui_foundation/Section";
import { Select } from "../ui_foundation/Select";
import { useBusy } from "../ui_foundation/useBusy";
import { utf8Encode } from "../vault_crypto";
import {
  type ExportFormat,
  exportAccountEncryptedJson,
  exportCsv,
  exportFileName,
  exportPasswordProtectedJson,
  exportPlainJson,
  type ExportType,
} from "./exportDocuments";
import { unreadableForExport } from "./exportItem";

const ENCRYPTED_WARNING = "This file export will be encrypted. Keep it safe.";
const PLAIN_WARNING =
  "This export contains your vault data in an unencrypted format. You should not store or send the exported file over unsecure channels (such as email). Delete it immediately after you are done using it.";

const INDIVIDUAL_ONLY = "Only items in your individual vault will be exported. Organization items and attachments are not included.";

const EXPORT_TYPES: { value: ExportType; title: string; text: string }[] = [
  { value: "account", title: "Account restricted", text: "Use your account encryption key. Only importable into this account." },
  { value: "password", title: "Password protected", text: "Set a file password to encrypt the export and import it to any account." },
];

/** "2 item(s) and 1 folder(s)", or null when everything could be read. */
function unreadableText(format: ExportFormat, exportType: ExportType): string | null {
  // The account-restricted form copies the server's encrypted data and loses nothing.
  if (format === "encrypted_json" && exportType === "account") return null;
  const { vault } = appStore.getState();
  const count = unreadableForExport(vault.ciphers, vault.folders);
  const parts = [];
  if (count.items > 0) parts.push(`${count.items} item(s)`);
  if (count.folders > 0) parts.push(`${count.folders} folder(s)`);
  return parts.length > 0 ? parts.join(" and ") : null;
}

async function buildDocument(format: ExportFormat, exportType: ExportType, filePassword: string): Promise<string> {
  const { vault, account, ring } = appStore.getState();
  if (format === "csv") return exportCsv(vault.ciphers, vault.folders);
  if (format === "json") return exportPlainJson(vault.ciphers, vault.folders);
  if (exportType === "password") return exportPasswordProtectedJson(exportPlainJson(vault.ciphers, vault.folders), filePassword);
  if (!account?.sync) throw new Error("The vault has not been synced yet.");
  if (!ring) throw new Error("The vault is locked.");
  // The encrypted items are not kept in memory: they are read back from the cache.
  const sync = await appStore.cachedSync();
  if (!sync) throw new Error("The vault has not been synced yet.");
  return exportAccountEncryptedJson(sync.ciphers, sync.folders, ring.userKey);
}

export function ExportVaultScreen() {
  const [format, setFormat] = useState<ExportFormat>("json");
  const [exportType, setExportType] = useState<ExportType>("account");
  const [filePassword, setFilePassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, runBusy] = useBusy();
  const protectedFile = format === "encrypted_json" && exportType === "password";

  const exportVault = async () => {
    const { toast } = appStore.getState();
    if (protectedFile && filePassword === "") return toast("File password is required", "error");
    if (protectedFile && filePassword !== confirmation) return toast("File passwords do not match", "error");
    const unreadable = unreadableText(format, exportType);
    let body = format === "encrypted_json" ? ENCRYPTED_WARNING : PLAIN_WARNING;
    if (unreadable) body += ` ${unreadable} could not be decrypted and will be left out.`;
    if (!(await confirmDialog({ title: "Confirm vault export", body, confirmLabel: "Export vault", risky: true }))) return;
    if ((await requestMasterPassword("Export vault", "Enter your master password to export your vault data.")) === null) return;
    await runBusy(async () => {
      try {
        const text = await buildDocument(format, exportType, filePassword);
        if (!(await saveFileThroughHost(exportFileName(format), utf8Encode(text)))) return;
        toast(unreadable ? `Vault exported without ${unreadable} that could not be decrypted` : "Vault exported");
      } catch (error) {
        toast(errorMessage(error, "Export failed"), "error");
      }
    });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy) void exportVault();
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
