// Numbers as the server's API uses them.

export const CipherKind = { Login: 1, SecureNote: 2, Card: 3, Identity: 4, SshKey: 5 } as const;
export type CipherKind = (typeof CipherKind)[keyof typeof CipherKind];

export const FieldKind = { Text: 0, Hidden: 1, Boolean: 2, Linked: 3 } as const;
export type FieldKind = (typeof FieldKind)[keyof typeof FieldKind];

export const UriMatchMode = { Domain: 0, Host: 1, StartsWith: 2, Exact: 3, RegularExpression: 4, Never: 5 } as const;
export type UriMatchMode = (typeof UriMatchMode)[keyof typeof UriMatchMode];

/** `Password`: ask for the master password again before the item is opened or its secrets used. */
export const RepromptMode = { None: 0, Password: 1 } as const;
export type RepromptMode = (typeof RepromptMode)[keyof typeof RepromptMode];

export const SendKind = { Text: 0, File: 1 } as const;
export type SendKind = (typeof SendKind)[keyof typeof SendKind];

export const TwoStepProvider = {
  Authenticator: 0,
  Email: 1,
  Duo: 2,
  YubiKey: 3,
  U2f: 4,
  Remember: 5,
  OrganizationDuo: 6,
  WebAuthn: 7,
} as const;
export type TwoStepProvider = (typeof TwoStepProvider)[keyof typeof TwoStepProvider];

/** The `linkedId` of a `Linked` custom field. */
export const LinkedFieldTarget = { Username: 100, Password: 101 } as const;
export type LinkedFieldTarget = (typeof LinkedFieldTarget)[keyof typeof LinkedFieldTarget];
