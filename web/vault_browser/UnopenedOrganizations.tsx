import { EmptyState } from "../ui_foundation";
import type { OrganizationSummary } from "../vault_crypto";
import { ShieldAlertIcon } from "./icons";

const NOT_SHOWN = "Its key could not be decrypted with your account's key, so its items are not shown. They are still on the server.";

/**
 * A line over the list for each organisation whose key the account could not
 * open: the vault leaves its items out rather than list rows that cannot be read.
 */
export function UnopenedOrganizationsNotice({ organizations }: { organizations: readonly OrganizationSummary[] }) {
  if (organizations.length === 0) return null;
  return (
    <div role="status" className="flex flex-col gap-1 px-4 pb-2 text-xs text-muted">
      {organizations.map((org) => (
        <p key={org.id}>
          {org.name} could not be opened. {NOT_SHOWN}
        </p>
      ))}
    </div>
  );
}

/** The list's place when the chosen vault is such an organisation: no empty list, which would say its items are gone. */
export function UnopenedOrganization({ organization }: { organization: OrganizationSummary }) {
  return (
    <div role="alert">
      <EmptyState icon={<ShieldAlertIcon className="size-12" />} title={`${organization.name} could not be opened`} body={NOT_SHOWN} />
    </div>
  );
}
