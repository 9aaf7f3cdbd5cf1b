// Organisations: the list of vaults and one organisation's page with its
// collections and members.

export { OrganizationsScreen } from "./OrganizationsScreen";
export { OrganizationDetailScreen } from "./OrganizationDetailScreen";
