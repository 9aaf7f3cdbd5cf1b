import { CopyButton, FieldRow, Section } from "../ui_foundation";
import type { IdentityDetails } from "../vault_crypto";
import { CopyRow } from "./CopyRow";

const IDENTITY_DETAIL_FIELDS = [
  ["company", "Company"],
  ["ssn", "Social Security number"],
  ["passportNumber", "Passport number"],
  ["licenseNumber", "License number"],
  ["email", "Email"],
  ["phone", "Phone"],
  ["username", "Username"],
] as const;

export function IdentityViewSections({ identity }: { identity: IdentityDetails }) {
  const name = [identity.title, identity.firstName, identity.middleName, identity.lastName].filter(Boolean).join(" ");
  const hasAddress = identity.address1 || identity.city || identity.country;
  const address = [
    identity.address1,
    identity.address2,
    identity.address3,
    [identity.city, identity.state, identity.postalCode].filter(Boolean).join(", "),
    identity.country,
  ]
    .filter(Boolean)
    .join("\n");
  return (
    <>
      <Section title="Personal details">
        {name && <CopyRow label="Name" value={name} />}
        {IDENTITY_DETAIL_FIELDS.map(([key, label]) => identity[key] && <CopyRow key={key} label={label} value={identity[key]} />)}
      </Section>
      {hasAddress && (
        <Section title="Address">
          <FieldRow label="Address" actions={<CopyButton value={address} label="Address" />}>
            <span className="whitespace-pre-line">{address}</span>
          </FieldRow>
        </Section>
      )}
    </>
  );
}
