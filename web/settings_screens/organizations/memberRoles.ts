import { MemberRole, memberRoleFrom, MemberStatus } from "../../server_api";

const ROLE_LABELS: Record<number, string> = {
  [MemberRole.Owner]: "Owner",
  [MemberRole.Admin]: "Admin",
  [MemberRole.User]: "User",
  [MemberRole.Manager]: "Manager",
};

/** The label of a member role; a number the client does not know reads as a plain User. */
export function memberRoleLabel(type: number): string {
  return ROLE_LABELS[memberRoleFrom(type)] ?? "User";
}

export function isOrgAdmin(type: number): boolean {
  return type === MemberRole.Owner || type === MemberRole.Admin;
}

/** Only owners delete an organisation; everyone else, admins included, leaves it. */
export function isOrgOwner(type: number): boolean {
  return type === MemberRole.Owner;
}

/** The invitation's role choice, in the order it offers them. */
export const INVITE_ROLES: ReadonlyArray<{ value: number; label: string }> = [
  { value: MemberRole.User, label: "User — access to assigned collections" },
  { value: MemberRole.Manager, label: "Manager — manage assigned collections" },
  { value: MemberRole.Admin, label: "Admin — manage everything" },
  { value: MemberRole.Owner, label: "Owner — full control" },
];

/** Admins and owners reach every collection, so only users and managers are given some. */
export function roleTakesCollections(type: number): boolean {
  const role = memberRoleFrom(type);
  return role === MemberRole.User || role === MemberRole.Manager;
}

const STATUS_LABELS: Record<number, string> = {
  [MemberStatus.Revoked]: "Revoked",
  [MemberStatus.Invited]: "Invited",
  [MemberStatus.Accepted]: "Needs confirmation",
  [MemberStatus.Confirmed]: "Confirmed",
};

export function memberStatusLabel(status: number): string {
  return STATUS_LABELS[status] ?? "";
}
