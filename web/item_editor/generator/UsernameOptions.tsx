import { Divider, Section, SectionBody, Select, TextInput, ToggleRow } from "../../ui_foundation";
import type { UsernameGeneratorOptions } from "../../generators";

export interface UsernameOptionsProps {
  options: UsernameGeneratorOptions;
  onPatch: (patch: Partial<UsernameGeneratorOptions>) => void;
  accountEmail: string;
}

export function UsernameOptions({ options, onPatch, accountEmail }: UsernameOptionsProps) {
  const type = options.type === "subaddress" || options.type === "catchall" ? options.type : "word";
  return (
    <Section title="Options">
      <SectionBody>
        <Select label="Type" value={type} onChange={(event) => onPatch({ type: event.target.value })}>
          <option value="word">Random word</option>
          <option value="subaddress">Plus addressed email</option>
          <option value="catchall">Catch-all email</option>
        </Select>
        {type === "subaddress" && (
          <TextInput
            label="Email"
            type="email"
            value={options.email || accountEmail}
            onChange={(event) => onPatch({ email: event.target.value })}
            hint="Use your email provider's sub-addressing capabilities."
          />
        )}
        {type === "catchall" && (
          <TextInput
            label="Domain name"
            placeholder="example.com"
            value={options.domain}
            onChange={(event) => onPatch({ domain: event.target.value })}
            hint="Use your domain's configured catch-all inbox."
          />
        )}
      </SectionBody>
      {type === "word" && (
        <>
          <Divider />
          <ToggleRow label="Capitalize" checked={options.capitalize} onChange={(capitalize) => onPatch({ capitalize })} />
          <ToggleRow label="Include number" checked={options.includeNumber} onChange={(includeNumber) => onPatch({ includeNumber })} />
        </>
      )}
    </Section>
  );
}
