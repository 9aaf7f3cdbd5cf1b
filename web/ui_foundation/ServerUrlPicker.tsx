import { useState } from "react";
import { getServerUrl, hasBuiltInServerUrl, normalizeServerUrl, serverUrlProblem, setServerUrl, travelsUnencrypted } from "../server_api";
import { Button } from "./Button";
import { PencilIcon, ServerIcon } from "./icons";
import { joinClasses } from "./joinClasses";
import { Modal } from "./Modal";
import { TextInput } from "./TextInput";
import { serverAddressText } from "./serverAddressText";

const UNENCRYPTED_WARNING = "This address uses plain http: your login would travel unencrypted.";

/** The refusal of a form sent before any server is set; the picker takes it back once one is. */
export const NO_SERVER_MESSAGE = "Please set your server URL first.";

/** `onSaved` is told once an address is set, so the form can take back its refusal. */
export function ServerUrlPicker({ onSaved }: { onSaved?: () => void } = {}) {
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState(() => getServerUrl());
  const [problem, setProblem] = useState<string | null>(null);
  const current = getServerUrl();
  const builtIn = hasBuiltInServerUrl();

  const save = () => {
    if (typed.trim() === "") return;
    const refused = serverUrlProblem(typed);
    setProblem(refused);
    if (refused !== null) return;
    setServerUrl(typed);
    setTyped(normalizeServerUrl(typed));
    setOpen(false);
    onSaved?.();
  };

  return (
    <>
      <button
        type="button"
        disabled={builtIn}
        onClick={() => setOpen(true)}
        className={joinClasses(
          "inline-flex items-center justify-center gap-2 self-center text-sm text-muted",
          !builtIn && "hover:text-primary",
        )}
      >
        <ServerIcon aria-hidden="true" className="size-4" />
        {current ? (
          <span>
            Logging in on: <span className="font-semibold text-fg">{serverAddressText(current)}</span>
          </span>
        ) : (
          <span className="font-semibold text-danger">Set your server URL</span>
        )}
        {!builtIn && <PencilIcon aria-hidden="true" className="size-3.5" />}
      </button>
      {travelsUnencrypted(current) && (
        <p role="note" className="text-center text-sm font-semibold text-danger">
          {UNENCRYPTED_WARNING}
        </p>
      )}
      <Modal
        open={open}
        onClose={() => setOpen(false)}
        title="Self-hosted server"
        onSubmit={save}
        footer={<Button type="submit">Save</Button>}
      >
        <TextInput
          label="Server URL"
          value={typed}
          onChange={(event) => {
            setTyped(event.target.value);
            setProblem(null);
          }}
          placeholder="https://vault.example.com"
          autoCapitalize="off"
          inputMode="url"
          hint="The URL of your Vaultwarden installation."
          error={problem ?? undefined}
        />
      </Modal>
    </>
  );
}
