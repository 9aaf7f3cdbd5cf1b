import { Divider, Section, SectionBody, TextArea, ToggleRow } from "../ui_foundation";
import { CipherKind, type DecryptedCipher, RepromptMode } from "../vault_crypto";

export interface AdditionalOptionsEditProps {
  item: DecryptedCipher;
  onChange: (patch: Partial<DecryptedCipher>) => void;
}

/** Every kind's notes and master password re-prompt. */
export function AdditionalOptionsEdit({ item, onChange }: AdditionalOptionsEditProps) {
  return (
    <Section title="Additional options">
      <SectionBody>
        <TextArea
          label="Notes"
          rows={item.type === CipherKind.SecureNote ? 8 : 4}
          value={item.notes}
          onChange={(event) => onChange({ notes: event.target.value })}
        />
      </SectionBody>
      <Divider />
      <ToggleRow
        label="Master password re-prompt"
        description="Require your master password to view, edit, or copy sensitive data."
        checked={item.reprompt === RepromptMode.Password}
        onChange={(on) => onChange({ reprompt: on ? RepromptMode.Password : RepromptMode.None })}
      />
    </Section>
  );
}
