import { type FormEvent, useRef, useState } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { appStore, pickFile } from "../app_state";
import {
  Button,
  Divider,
  EmptyState,
  errorMessage,
  FormError,
  Page,
  PageContent,
  PageHeader,
  Section,
  SectionBody,
  TextArea,
  TextInput,
  ToggleRow,
  UnsavedChangesGuard,
  useAppState,
  useBusy,
  useFormError,
} from "../ui_foundation";
import { type DecryptedSend, UNDECRYPTABLE_SEND_MESSAGE } from "../vault_crypto";
import { TrashIcon, UploadIcon } from "./icons";
import { CUSTOM } from "./sendDates";
import {
  type ChosenFile,
  draftOfSend,
  FILE_SIZE_NOTE,
  newSendDraft,
  type SendChoices,
  type SendDraft,
  sendKindOfQuery,
  sendToSave,
} from "./sendDraft";
import { SendOptionsSection } from "./SendOptionsSection";
import { SendShareSection } from "./SendShareSection";
import { sendLink, useSendActions } from "./useSendActions";

const FORM_ID = "send-form";

function store() {
  return appStore.getState();
}

/** A new Send's link goes to the clipboard; when that fails the user still learns the Send exists. */
async function announceCreated(send: DecryptedSend): Promise<void> {
  let copied = false;
  try {
    copied = await store().tryCopy(sendLink(send), "Send created and link");
  } catch (error) {
    store().toast(errorMessage(error, "Could not copy the link"), "error");
  }
  if (!copied) store().toast("Send created");
}

function FileChooser({ file, onChoose, disabled }: { file: ChosenFile | null; onChoose(file: ChosenFile): void; disabled: boolean }) {
  const choose = async () => {
    const picked = await pickFile();
    if (picked) onChoose(picked);
  };
  return (
    <div className="flex flex-col gap-1">
      <span className="text-[13px] font-semibold text-fg">File</span>
      <div className="flex min-w-0 items-center gap-3">
        <Button type="button" variant="secondary" size="sm" disabled={disabled} onClick={() => void choose()}>
          <UploadIcon className="size-4" />
          Choose file
        </Button>
        <span className="truncate text-sm text-muted">{file ? file.name : "No file chosen"}</span>
      </div>
      <p className="text-xs text-muted">{FILE_SIZE_NOTE}</p>
    </div>
  );
}

function SendForm({ send, type }: { send: DecryptedSend | null; type: SendDraft["type"] }) {
  const navigate = useNavigate();
  const actions = useSendActions();
  const [start] = useState(() => ({
    draft: send ? draftOfSend(send) : newSendDraft(type),
    choices: { deletion: send ? CUSTOM : "7", expiration: send?.expirationDate ? CUSTOM : "" } as SendChoices,
  }));
  const [draft, setDraft] = useState<SendDraft>(start.draft);
  const [choices, setChoices] = useState<SendChoices>(start.choices);
  const [file, setFile] = useState<ChosenFile | null>(null);
  // A Send that could not be decrypted is shown but never saved: saving would
  // overwrite its name and text, or draw a new key that kills its link.
  const readOnly = send?.decryptionFailed === true;
  const [error, showError] = useFormError(readOnly ? UNDECRYPTABLE_SEND_MESSAGE : null);
  const [saving, runSave] = useBusy();
  const change = (patch: Partial<SendDraft>) => setDraft((current) => ({ ...current, ...patch }));
  const choose = (patch: Partial<SendChoices>) => setChoices((current) => ({ ...current, ...patch }));
  const isNew = !send;

  const chooseFile = (picked: ChosenFile) => {
    setFile(picked);
    // A name typed while the chooser was open counts as typed.
    setDraft((current) => (current.name ? current : { ...current, name: picked.name }));
  };

  // Set before the form's own ways out (saved, cancelled, deleted), which ask nothing.
  const leaving = useRef(false);
  const unsaved = () => !leaving.current && !readOnly && (file !== null || JSON.stringify({ draft, choices }) !== JSON.stringify(start));
  const leave = (options?: { replace: boolean }) => {
    leaving.current = true;
    void navigate("/send", options);
  };

  /** True once saved; a refusal is shown in the form. */
  const save = async (): Promise<boolean> => {
    let done = false;
    await runSave(async () => {
      showError(null);
      if (readOnly) return showError(UNDECRYPTABLE_SEND_MESSAGE);
      const prepared = sendToSave(draft, choices, file);
      if ("error" in prepared) return showError(prepared.error);
      let saved: DecryptedSend;
      try {
        saved = await store().saveSend(prepared.send, file);
      } catch (failure) {
        showError(errorMessage(failure, "Could not save Send"));
        return;
      }
      if (isNew) await announceCreated(saved);
      else store().toast("Send saved");
      leaving.current = true;
      done = true;
    });
    return done;
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save().then((saved) => saved && leave({ replace: true }));
  };

  const title = isNew ? `New ${draft.type === 1 ? "file" : "text"} Send` : "Edit Send";
  return (
    <Page>
      <PageHeader
        title={title}
        back="/send"
        actions={
          <Button type="submit" form={FORM_ID} size="sm" loading={saving} disabled={readOnly}>
            Save
          </Button>
        }
      />
      <UnsavedChangesGuard unsaved={unsaved} onSave={async () => ((await save()) ? "/send" : null)} />
      <PageContent>
        <form id={FORM_ID} onSubmit={submit} className="flex flex-col gap-5" noValidate>
          <FormError error={error} />
          <Section title="Send details">
            <SectionBody>
              <TextInput
                label="Name (required)"
                hint="A friendly name to describe this Send."
                value={draft.name}
                autoFocus={isNew}
                disabled={readOnly}
                onChange={(event) => change({ name: event.target.value })}
              />
              {draft.type === 0 && (
                <TextArea
                  label="Text"
                  rows={5}
                  value={draft.text}
                  disabled={readOnly}
                  onChange={(event) => change({ text: event.target.value })}
                />
              )}
              {draft.type === 1 && isNew && <FileChooser file={file} onChoose={chooseFile} disabled={saving} />}
              {draft.type === 1 && send && (
                <p className="text-sm text-fg">
                  File: {draft.fileName} {send.file?.sizeName && <span className="text-muted">({send.file.sizeName})</span>}
                </p>
              )}
            </SectionBody>
            {draft.type === 0 && (
              <>
                <Divider />
                <ToggleRow
                  label="Hide text by default"
                  checked={draft.hidden}
                  disabled={readOnly}
                  onChange={(hidden) => change({ hidden })}
                />
              </>
            )}
          </Section>
          <SendOptionsSection
            draft={draft}
            change={change}
            choices={choices}
            choose={choose}
            accessCount={send?.accessCount}
            hasPassword={send?.hasPassword ?? false}
            readOnly={readOnly}
          />
          {send && <SendShareSection send={send} actions={actions} />}
          <div className="flex items-center gap-2">
            <Button type="submit" loading={saving} disabled={readOnly}>
              Save
            </Button>
            <Button type="button" variant="secondary" onClick={() => leave()}>
              Cancel
            </Button>
            {send && (
              <Button
                type="button"
                variant="danger"
                className="ml-auto"
                onClick={() => void actions.remove(send, () => leave({ replace: true }))}
              >
                <TrashIcon className="size-4" />
                Delete
              </Button>
            )}
          </div>
        </form>
      </PageContent>
    </Page>
  );
}

/** `/send/new?type=` and `/send/:id`. */
export function SendEditScreen() {
  const { id } = useParams();
  const [params] = useSearchParams();
  const send = useAppState((state) => (id ? (state.vault.sends.find((entry) => entry.id === id) ?? null) : null));
  if (id && !send) {
    return (
      <Page>
        <PageHeader title="Send" back="/send" />
        <PageContent>
          <EmptyState title="Send not found" />
        </PageContent>
      </Page>
    );
  }
  // Keyed, so moving from one Send to another starts a fresh working copy.
  return <SendForm key={send?.id ?? "new"} send={send} type={sendKindOfQuery(params.get("type"))} />;
}
