import { type ClipboardEvent, useEffect, useRef, useState } from "react";
import { MemberRole } from "../../server_api";
import { Checkbox, DialogFooter, errorMessage, Modal, Select, TextInput, useAppState, useBusy, UserPlusIcon } from "../../ui_foundation";
import { inviteAddresses, refusedAddressesMessage } from "./inviteAddresses";
import { INVITE_ROLES, roleTakesCollections } from "./memberRoles";
import type { PageCollection } from "./useOrganizationPage";

export interface InviteMembersDialogProps {
  organizationId: string;
  collections: PageCollection[];
  open: boolean;
  onClose: () => void;
  onDone: () => void;
}

// Stays mounted with the organisation page, so the role and the ticks are kept between openings.
export function InviteMembersDialog({ organizationId, collections, open, onClose, onDone }: InviteMembersDialogProps) {
  const toast = useAppState((state) => state.toast);
  const inviteMembers = useAppState((state) => state.inviteMembers);
  const [text, setText] = useState("");
  const [role, setRole] = useState<number>(MemberRole.User);
  const [ticked, setTicked] = useState<string[]>([]);
  const [readOnly, setReadOnly] = useState(false);
  const [busy, runBusy] = useBusy();
  const [problem, setProblem] = useState<string | null>(null);
  const addressField = useRef<HTMLInputElement>(null);
  const withCollections = roleTakesCollections(role);

  useEffect(() => {
    if (open) addressField.current?.focus();
  }, [open]);

  // A one-line field drops the line ends of a pasted column of addresses, gluing
  // them together; they go in as separators instead.
  const paste = (event: ClipboardEvent<HTMLInputElement>) => {
    const pasted = event.clipboardData.getData("text");
    if (!/[\r\n]/.test(pasted)) return;
    event.preventDefault();
    const input = event.currentTarget;
    const start = input.selectionStart ?? text.length;
    const end = input.selectionEnd ?? start;
    setText(text.slice(0, start) + pasted.replace(/[\r\n]+/g, ", ") + text.slice(end));
    setProblem(null);
  };

  const submit = () => {
    const { addresses: emails, refused } = inviteAddresses(text);
    if (emails.length === 0) {
      toast("Enter at least one email", "error");
      return;
    }
    if (refused.length > 0) {
      setProblem(refusedAddressesMessage(refused));
      addressField.current?.focus();
      return;
    }
    // Ticks made under another role stay on screen, but admins and owners get no list.
    const access = withCollections ? ticked.map((id) => ({ id, readOnly })) : [];
    void runBusy(async () => {
      try {
        await inviteMembers(organizationId, emails, role, access);
      } catch (error) {
        toast(errorMessage(error, "Invite failed"), "error");
        return;
      }
      toast(`${emails.length} member(s) invited`);
      setText("");
      onDone();
      onClose();
    });
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Invite members"
      onSubmit={submit}
      footer={
        <DialogFooter
          onCancel={onClose}
          submitLabel={
            <>
              <UserPlusIcon className="size-4" />
              Invite
            </>
          }
          busy={busy}
        />
      }
    >
      <TextInput
        ref={addressField}
        label="Email addresses"
        placeholder="alice@example.com, bob@example.com"
        hint="Separate multiple emails with commas."
        value={text}
        error={problem ?? undefined}
        onChange={(e) => {
          setText(e.target.value);
          setProblem(null);
        }}
        onPaste={paste}
      />
      <Select label="Role" value={role} onChange={(e) => setRole(Number(e.target.value))}>
        {INVITE_ROLES.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </Select>
      {withCollections && (
        <div className="flex flex-col gap-1">
          <span className="text-[13px] font-semibold">Collections access</span>
          {collections.map((c) => (
            <Checkbox
              key={c.id}
              label={c.name}
              checked={ticked.includes(c.id)}
              onChange={(on) => setTicked((now) => (on ? [...now, c.id] : now.filter((id) => id !== c.id)))}
            />
          ))}
          <Checkbox label="Read only" checked={readOnly} onChange={setReadOnly} />
        </div>
      )}
    </Modal>
  );
}
