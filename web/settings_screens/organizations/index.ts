// Organisations: the list of vaults, one organisation's page with its
// collections and members, and the work behind them.

export { OrganizationsScreen } from "./OrganizationsScreen";
export { OrganizationDetailScreen } from "./OrganizationDetailScreen";
export { NewOrganizationDialog } from "./NewOrganizationDialog";
export { CollectionEditDialog } from "./CollectionEditDialog";
export { InviteMembersDialog } from "./InviteMembersDialog";
export { MembersSection } from "./MembersSection";
export { confirmMember } from "./confirmMember";
export { isOrgAdmin, isOrgOwner, memberRoleLabel, memberStatusLabel } from "./memberRoles";
