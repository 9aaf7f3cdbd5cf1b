import type { OrganizationSummary } from "../vault_crypto";

const PERSONAL_VAULT_LABEL = "My vault";

/**
 * The owners an item may be given, the personal vault first. Organisations
 * are named by the server, which may name one after the user or after the
 * personal vault itself: each stands behind a word no name can take away.
 */
export function ownerChoices(organizations: readonly OrganizationSummary[]): { value: string; label: string }[] {
  return [
    { value: "", label: PERSONAL_VAULT_LABEL },
    ...organizations.map((org) => ({ value: org.id, label: `Organization: ${org.name}` })),
  ];
}
