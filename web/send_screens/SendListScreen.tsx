import { type FocusEvent, type KeyboardEvent, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import {
  ActionMenu,
  Badge,
  Button,
  EmptyState,
  focusByKey,
  formatDateTime,
  IconButton,
  joinClasses,
  KeyIcon,
  Page,
  PageContent,
  PageHeader,
  PencilIcon,
  SearchInput,
  SendIcon,
  useAppState,
  useFocusKeptOnRemoval,
} from "../ui_foundation";
import type { DecryptedSend } from "../vault_crypto";
import { BanIcon, FileIcon, LinkIcon, MoreIcon, PlusIcon, TextFileIcon, TrashIcon } from "./icons";
import { sendStatus } from "./sendStatus";
import { type SendActions, useSendActions } from "./useSendActions";

const CHIPS: readonly (readonly [string, string | null])[] = [
  ["All", null],
  ["Text", "0"],
  ["File", "1"],
];

function NewSendMenu() {
  const navigate = useNavigate();
  return (
    <ActionMenu
      label="New Send"
      items={[
        { label: "Text", icon: <TextFileIcon className="size-4" />, onClick: () => void navigate("/send/new?type=0") },
        { label: "File", icon: <FileIcon className="size-4" />, onClick: () => void navigate("/send/new?type=1") },
      ]}
      trigger={
        <>
          <PlusIcon className="size-4" />
          <span>New</span>
        </>
      }
      triggerClassName="!h-9 !w-auto gap-1 !rounded-full !bg-btn px-3.5 text-sm font-semibold !text-btn-fg hover:!bg-btn-hover"
    />
  );
}

function SendRow({ send, actions }: { send: DecryptedSend; actions: SendActions }) {
  const status = sendStatus(send);
  const Icon = send.type === 1 ? FileIcon : TextFileIcon;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Only the row itself: Enter on its buttons is theirs.
    if (event.target !== event.currentTarget || event.key !== "Enter") return;
    event.preventDefault();
    actions.edit(send);
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-send-id={send.id}
      onClick={() => actions.edit(send)}
      onKeyDown={onKeyDown}
      className="flex min-h-16 cursor-pointer items-center gap-3 border-b border-line/60 px-4 py-2 last:border-b-0 hover:bg-surface-2 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-primary"
    >
      <Icon aria-hidden="true" className="size-5 shrink-0 text-muted" />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="flex min-w-0 items-center gap-2">
          <span className="truncate text-[15px] font-bold text-fg">{send.name}</span>
          {send.hasPassword && <KeyIcon aria-label="Password protected" className="size-3.5 shrink-0 text-muted" />}
          {status && <Badge tone={status.tone}>{status.label}</Badge>}
        </span>
        <span className="truncate text-[13px] text-muted">Deletion: {formatDateTime(send.deletionDate)}</span>
      </span>
      <span className="flex shrink-0 items-center" onClick={(event) => event.stopPropagation()}>
        <IconButton label="Copy link" onClick={() => void actions.copyLink(send)}>
          <LinkIcon className="size-[18px]" />
        </IconButton>
        <ActionMenu
          label="Send options"
          trigger={<MoreIcon className="size-[18px]" />}
          items={[
            { label: "Copy link", icon: <LinkIcon className="size-4" />, onClick: () => void actions.copyLink(send) },
            { label: "Edit", icon: <PencilIcon className="size-4" />, onClick: () => actions.edit(send) },
            {
              label: "Remove password",
              icon: <BanIcon className="size-4" />,
              onClick: () => void actions.removePassword(send),
              hidden: !send.hasPassword,
            },
            { label: "Delete", icon: <TrashIcon className="size-4" />, onClick: () => void actions.remove(send), danger: true },
          ]}
        />
      </span>
    </div>
  );
}

export function SendListScreen() {
  const sends = useAppState((state) => state.vault.sends);
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const actions = useSendActions();
  const [search, setSearch] = useState("");
  const type = params.get("type");

  const chooseType = (value: string | null) => {
    const next = new URLSearchParams(params);
    if (value === null) next.delete("type");
    else next.set("type", value);
    setParams(next, { replace: true });
  };

  const needle = search.toLowerCase();
  const shown = sends.filter(
    (send) => (type === null || String(send.type) === type) && (!needle || send.name.toLowerCase().includes(needle)),
  );
  // A Send deleted from its row's menu takes the focus along: the row in its place has it then.
  const list = useRef<HTMLDivElement>(null);
  const focusedSend = useRef<string | null>(null);
  const rowOf = (id: string) =>
    [...(list.current?.querySelectorAll<HTMLElement>("[data-send-id]") ?? [])].find((row) => row.dataset.sendId === id);
  useFocusKeptOnRemoval(
    shown.map((send) => send.id),
    () => focusedSend.current,
    (id) => {
      const row = rowOf(id);
      if (row) focusByKey(row);
    },
  );
  // A menu opened in a row is drawn elsewhere, though its focus events come through the row.
  const onListFocus = (event: FocusEvent<HTMLElement>) => {
    const target = event.target as HTMLElement;
    if (list.current?.contains(target)) focusedSend.current = target.closest<HTMLElement>("[data-send-id]")?.dataset.sendId ?? null;
  };

  return (
    <Page>
      <PageHeader title="Send" actions={<NewSendMenu />} />
      <PageContent>
        <SearchInput value={search} placeholder="Search Sends" onChange={setSearch} />
        <div className="flex gap-2" role="group" aria-label="Send type">
          {CHIPS.map(([label, value]) => (
            <button
              key={label}
              type="button"
              aria-pressed={type === value}
              onClick={() => chooseType(value)}
              className={joinClasses(
                "h-8 rounded-full border px-3.5 text-sm font-semibold transition-colors",
                type === value ? "border-primary bg-primary text-btn-fg" : "border-line text-fg hover:border-primary hover:text-primary",
              )}
            >
              {label}
            </button>
          ))}
        </div>
        {shown.length === 0 ? (
          <EmptyState
            icon={<SendIcon className="size-12" />}
            title={sends.length > 0 ? "No matching Sends" : "No active Sends"}
            body="Use Send to securely share encrypted information with anyone."
            action={
              sends.length === 0 && (
                <Button onClick={() => void navigate("/send/new?type=0")}>
                  <PlusIcon className="size-4" />
                  New Send
                </Button>
              )
            }
          />
        ) : (
          <div ref={list} onFocus={onListFocus} className="overflow-hidden rounded-lg border border-line bg-surface">
            {shown.map((send) => (
              <SendRow key={send.id} send={send} actions={actions} />
            ))}
          </div>
        )}
      </PageContent>
    </Page>
  );
}
