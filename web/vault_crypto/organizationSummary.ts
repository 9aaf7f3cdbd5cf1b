/** The user's organisations as the server names them (names are not encrypted). */
export interface OrganizationSummary {
  id: string;
  name: string;
  enabled: boolean;
  /** The user's member role in it, as the server numbers roles. */
  type: number;
  /** False when the account's key could not open the organisation's key: the vault then holds none of its items. */
  keyOpened: boolean;
}
