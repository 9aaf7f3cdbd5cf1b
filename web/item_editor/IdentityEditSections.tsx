import { Section, SectionBody, Select, TextInput } from "../ui_foundation";
import type { IdentityDetails } from "../vault_crypto";
import { IDENTITY_TITLES } from "./editChoices";

type Key = keyof IdentityDetails;

export interface IdentityEditSectionsProps {
  identity: IdentityDetails;
  onChange: (patch: Partial<IdentityDetails>) => void;
}

export function IdentityEditSections({ identity, onChange }: IdentityEditSectionsProps) {
  const text = (key: Key, label: string, type = "text") => (
    <TextInput
      key={key}
      label={label}
      type={type}
      value={identity[key] ?? ""}
      onChange={(event) => onChange({ [key]: event.target.value })}
    />
  );
  return (
    <>
      <Section title="Personal details">
        <SectionBody>
          {/* A stored title outside the list stays as it is until another is picked. */}
          <Select label="Title" value={identity.title ?? ""} onChange={(event) => onChange({ title: event.target.value })}>
            <option value="">-- Select --</option>
            {IDENTITY_TITLES.map((title) => (
              <option key={title} value={title}>
                {title}
              </option>
            ))}
          </Select>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            {text("firstName", "First name")}
            {text("middleName", "Middle name")}
            {text("lastName", "Last name")}
          </div>
          {text("username", "Username")}
          {text("company", "Company")}
        </SectionBody>
      </Section>
      <Section title="Identification">
        <SectionBody>
          {text("ssn", "Social Security number")}
          {text("passportNumber", "Passport number")}
          {text("licenseNumber", "License number")}
        </SectionBody>
      </Section>
      <Section title="Contact info">
        <SectionBody>
          {text("email", "Email", "email")}
          {text("phone", "Phone", "tel")}
        </SectionBody>
      </Section>
      <Section title="Address">
        <SectionBody>
          {text("address1", "Address 1")}
          {text("address2", "Address 2")}
          {text("address3", "Address 3")}
          <div className="grid grid-cols-2 gap-3">
            {text("city", "City / Town")}
            {text("state", "State / Province")}
            {text("postalCode", "Zip / Postal code")}
            {text("country", "Country")}
          </div>
        </SectionBody>
      </Section>
    </>
  );
}
