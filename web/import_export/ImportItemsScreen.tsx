import { type FormEvent, useState } from "react";
import { useNavigate } from "react-router";
import { appStore, pickFile } from "../app_state";
import {
  Button,
  Callout,
  confirmDialog,
  errorMessage,
  Page,
  PageContent,
  PageHeader,
  PasswordInput,
  Section,
  SectionBody,
  Select,
  TextArea,
  UploadIcon,
  useAppState,
  useBusy,
} from "../ui_foundation";
import { FilePasswordRequiredError, IMPORT_FORMATS, type ImportFormatValue, type ImportProgress } from "../vault_transfer";

const count = (value: number) => value.toLocaleString("en-US");

function ProgressLine({ progress }: { progress: ImportProgress }) {
  const { total, read, encrypted, sent } = progress;
  return (
    <div role="status" className="flex flex-col gap-2 text-sm text-muted">
      <progress className="w-full" max={total * 2} value={encrypted + sent} aria-label="Import progress" />
      <span>
        {`Read ${count(read)} item(s) · encrypted ${count(encrypted)} of ${count(total)} · sent ${count(sent)} of ${count(total)}`}
      </span>
    </div>
  );
}

export function ImportItemsScreen() {
  const navigate = useNavigate();
  const folders = useAppState((state) => state.vault.folders);
  const [format, setFormat] = useState<ImportFormatValue>("bitwardenjson");
  const [file, setFile] = useState<File | null>(null);
  const [pasted, setPasted] = useState("");
  const [folderId, setFolderId] = useState("");
  const [password, setPassword] = useState("");
  const [passwordRevealed, setPasswordRevealed] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [busy, runBusy] = useBusy();
  const accept = IMPORT_FORMATS.find((entry) => entry.value === format)!.accept;

  const chooseFile = async () => {
    const chosen = await pickFile(accept);
    if (chosen) setFile(chosen);
  };

  const importItems = () =>
    runBusy(async () => {
      setError(null);
      setProgress(null);
      const { importItems, toast } = appStore.getState();
      const ask = (total: number) =>
        confirmDialog({ title: "Import items", body: `${total} item(s) will be imported into your vault.`, confirmLabel: "Import" });
      let imported: number | null;
      try {
        imported = await importItems({ format, file, pasted, password, folderId: folderId || null }, ask, setProgress);
      } catch (failure) {
        if (failure instanceof FilePasswordRequiredError) setPasswordRevealed(true);
        return setError(errorMessage(failure, "Import failed"));
      }
      if (imported === null) return;
      // The items are on the server now: the form is left, so that a second
      // press cannot import them twice.
      toast(`Imported ${imported} item(s)`);
      navigate("/vault");
    });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void importItems();
  };

  return (
    <Page>
      <PageHeader title="Import items" back="/settings" />
      <PageContent>
        <form onSubmit={submit} className="flex flex-col gap-5">
          <Section>
            <SectionBody>
              <Select label="Destination folder" value={folderId} onChange={(event) => setFolderId(event.target.value)}>
                <option value="">Keep folders from file</option>
                {folders.map((folder) => (
                  <option key={folder.id} value={folder.id}>
                    {folder.name}
                  </option>
                ))}
              </Select>
              <Select label="File format" value={format} onChange={(event) => setFormat(event.target.value as ImportFormatValue)}>
                {IMPORT_FORMATS.map((entry) => (
                  <option key={entry.value} value={entry.value}>
                    {entry.label}
                  </option>
                ))}
              </Select>
              <div className="flex flex-col gap-2">
                <span className="text-sm font-semibold text-fg">Select the import file</span>
                <div className="flex items-center gap-3">
                  <Button type="button" variant="secondary" size="sm" onClick={() => void chooseFile()}>
                    <UploadIcon aria-hidden="true" className="size-4" />
                    Choose file
                  </Button>
                  <span className="min-w-0 truncate text-sm text-muted">{file ? file.name : "No file chosen"}</span>
                </div>
              </div>
              <TextArea
                label="or copy/paste the import file contents"
                rows={5}
                value={pasted}
                onChange={(event) => setPasted(event.target.value)}
                className="font-mono"
                spellCheck={false}
              />
              {(format === "bitwardenjson" || passwordRevealed) && (
                <PasswordInput label="File password (for password-protected exports)" value={password} onChange={setPassword} />
              )}
            </SectionBody>
          </Section>
          {error && <Callout tone="danger">{error}</Callout>}
          {busy && progress && <ProgressLine progress={progress} />}
          <Button type="submit" loading={busy}>
            <UploadIcon aria-hidden="true" className="size-4" />
            Import data
          </Button>
        </form>
      </PageContent>
    </Page>
  );
}
