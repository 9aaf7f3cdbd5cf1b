import { openExternalUrl } from "../../app_state";
import type { OrganizationSummary } from "../../vault_crypto";
import {
  confirmDialog,
  errorMessage,
  ExternalLinkIcon,
  ListRow,
  LogOutIcon,
  requestMasterPassword,
  Section,
  TrashIcon,
  useAppState,
} from "../../ui_foundation";
import { isOrgOwner } from "./memberRoles";

export interface OrganizationExitSectionProps {
  organization: OrganizationSummary;
  /** Called once the organisation is gone from the vault, with the toast to show. */
  onGone: (message: string) => void;
}

/** The web vault's page for what this client leaves to it, the leave or delete row. */
export function OrganizationExitSection({ organization, onGone }: OrganizationExitSectionProps) {
  const owner = isOrgOwner(organization.type);
  const toast = useAppState((state) => state.toast);
  const serverUrl = useAppState((state) => state.account?.serverUrl ?? "");
  const leaveOrganization = useAppState((state) => state.leaveOrganization);
  const deleteOrganization = useAppState((state) => state.deleteOrganization);

  // The store's sync takes the organisation out of the vault, and this section off the page with it.
  const finish = async (work: () => Promise<unknown>, done: string) => {
    try {
      await work();
    } catch (error) {
      toast(errorMessage(error, "Something went wrong"), "error");
      return;
    }
    onGone(done);
  };

  const remove = async () => {
    const yes = await confirmDialog({
      title: "Delete organization",
      body: `Deleting ${organization.name} permanently deletes all of its shared items. This cannot be undone.`,
      confirmLabel: "Continue",
      danger: true,
    });
    if (!yes) return;
    const password = await requestMasterPassword("Delete organization", "Enter your master password to confirm.");
    if (password === null) return;
    await finish(() => deleteOrganization(organization.id, password), "Organization deleted");
  };

  const leave = async () => {
    const yes = await confirmDialog({
      title: "Leave organization",
      body: `Are you sure you want to leave ${organization.name}? You will lose access to its shared items.`,
      confirmLabel: "Leave",
      danger: true,
    });
    if (!yes) return;
    await finish(() => leaveOrganization(organization.id), `You left ${organization.name}`);
  };

  const openWebVault = () => {
    openExternalUrl(`${serverUrl}/#/organizations/${organization.id}`).catch((error: unknown) =>
      toast(errorMessage(error, "Could not open the web vault"), "error"),
    );
  };

  return (
    <Section>
      <ListRow
        icon={<ExternalLinkIcon className="size-5" />}
        title="Advanced settings in web vault"
        subtitle="Groups, policies, event logs"
        onClick={openWebVault}
      />
      {owner ? (
        <ListRow icon={<TrashIcon className="size-5" />} title="Delete organization" danger onClick={() => void remove()} />
      ) : (
        <ListRow icon={<LogOutIcon className="size-5" />} title="Leave organization" danger onClick={() => void leave()} />
      )}
    </Section>
  );
}
