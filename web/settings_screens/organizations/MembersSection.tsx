import { useState } from "react";
import { MemberStatus, type ServerMember } from "../../server_api";
import type { OrganizationSummary, SymmetricKey } from "../../vault_crypto";
import {
  Avatar,
  Badge,
  Button,
  Callout,
  CircleCheckIcon,
  confirmDialog,
  errorMessage,
  IconButton,
  Section,
  Spinner,
  TrashIcon,
  useAppState,
  UserPlusIcon,
} from "../../ui_foundation";
import { confirmMember } from "./confirmMember";
import { InviteMembersDialog } from "./InviteMembersDialog";
import { memberRoleLabel, memberStatusLabel } from "./memberRoles";
import type { PageCollection } from "./useOrganizationPage";

export interface MembersSectionProps {
  organization: OrganizationSummary;
  orgKey: SymmetricKey | null;
  members: ServerMember[] | null;
  collections: PageCollection[] | null;
  reload: () => Promise<void>;
}

export function MembersSection({ organization, orgKey, members, collections, reload }: MembersSectionProps) {
  const ownUserId = useAppState((state) => state.account?.userId ?? null);
  const toast = useAppState((state) => state.toast);
  const confirmAction = useAppState((state) => state.confirmMember);
  const removeMember = useAppState((state) => state.removeMember);
  const [inviting, setInviting] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);

  const confirm = async (member: ServerMember) => {
    if (!orgKey) return;
    setConfirming(member.id);
    try {
      if (!(await confirmMember(confirmAction, organization.id, member))) return;
      toast(`${member.email} confirmed`);
    } catch (error) {
      toast(errorMessage(error, "Could not confirm member"), "error");
      return;
    } finally {
      setConfirming(null);
    }
    void reload();
  };

  const remove = async (member: ServerMember) => {
    const yes = await confirmDialog({
      title: "Remove member",
      body: `Remove ${member.email} from ${organization.name}?`,
      confirmLabel: "Remove",
      danger: true,
    });
    if (!yes) return;
    try {
      await removeMember(organization.id, member.id);
    } catch (error) {
      toast(errorMessage(error, "Could not remove member"), "error");
      return;
    }
    toast("Member removed");
    void reload();
  };

  return (
    <>
      <Section
        title="Members"
        action={
          <Button variant="ghost" size="sm" onClick={() => setInviting(true)}>
            <UserPlusIcon className="size-4" />
            Invite
          </Button>
        }
      >
        {members === null ? (
          <div className="flex justify-center p-6">
            <Spinner />
          </div>
        ) : (
          members.map((member) => (
            <div
              key={member.id}
              data-member-id={member.id}
              className="flex min-h-14 items-center gap-3 border-b border-line/60 px-4 py-2 last:border-b-0"
            >
              <Avatar name={member.name ?? ""} email={member.email} size={32} />
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-[15px]">{member.name || member.email}</span>
                <span className="truncate text-[13px] text-muted">{member.email}</span>
              </span>
              <Badge>{memberRoleLabel(member.type)}</Badge>
              {member.status !== MemberStatus.Confirmed && (
                <Badge tone={member.status === MemberStatus.Accepted ? "warning" : "default"}>{memberStatusLabel(member.status)}</Badge>
              )}
              {member.status === MemberStatus.Accepted && orgKey && (
                <Button size="sm" loading={confirming === member.id} onClick={() => void confirm(member)}>
                  <CircleCheckIcon className="size-4" />
                  Confirm
                </Button>
              )}
              {member.userId !== ownUserId && (
                <IconButton label="Remove member" onClick={() => void remove(member)}>
                  <TrashIcon className="size-4" />
                </IconButton>
              )}
            </div>
          ))
        )}
      </Section>
      <Callout>
        Invited members must accept the invitation (or register an account with the invited email). Once they show{" "}
        <strong>Needs confirmation</strong>, confirm them to share the organization's encryption key.
      </Callout>
      <InviteMembersDialog
        organizationId={organization.id}
        collections={collections ?? []}
        open={inviting}
        onClose={() => setInviting(false)}
        onDone={() => void reload()}
      />
    </>
  );
}
