import { Divider, PasswordInput, Section, SectionBody, Select, TextArea, TextInput, ToggleRow } from "../ui_foundation";
import { CUSTOM, fromLocalDateTime, SEND_DELETION_PRESETS, SEND_EXPIRATION_PRESETS, toLocalDateTime } from "./sendDates";
import { readMaxAccessCount, type SendChoices, type SendDraft } from "./sendDraft";

export interface SendOptionsProps {
  draft: SendDraft;
  change(patch: Partial<SendDraft>): void;
  choices: SendChoices;
  choose(patch: Partial<SendChoices>): void;
  /** The access count of the Send being edited; absent for a new one. */
  accessCount?: number;
  hasPassword: boolean;
  readOnly: boolean;
}

export function SendOptionsSection({ draft, change, choices, choose, accessCount, hasPassword, readOnly }: SendOptionsProps) {
  return (
    <Section title="Send options">
      <SectionBody>
        <Select
          label="Deletion date"
          hint="The Send will be permanently deleted on this date."
          value={choices.deletion}
          disabled={readOnly}
          onChange={(event) => choose({ deletion: event.target.value })}
        >
          {SEND_DELETION_PRESETS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
          <option value={CUSTOM}>Custom</option>
        </Select>
        {choices.deletion === CUSTOM && (
          <TextInput
            type="datetime-local"
            label="Custom deletion date"
            value={toLocalDateTime(draft.deletionDate)}
            disabled={readOnly}
            onChange={(event) => {
              // An emptied field keeps the date: a Send always has one.
              const date = fromLocalDateTime(event.target.value);
              if (date) change({ deletionDate: date });
            }}
          />
        )}
        <Select
          label="Expiration date"
          hint="If set, access to this Send will expire on the specified date."
          value={choices.expiration}
          disabled={readOnly}
          onChange={(event) => choose({ expiration: event.target.value })}
        >
          {SEND_EXPIRATION_PRESETS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
          <option value={CUSTOM}>Custom</option>
        </Select>
        {choices.expiration === CUSTOM && (
          <TextInput
            type="datetime-local"
            label="Custom expiration date"
            value={toLocalDateTime(draft.expirationDate)}
            disabled={readOnly}
            onChange={(event) => change({ expirationDate: fromLocalDateTime(event.target.value) })}
          />
        )}
        <TextInput
          type="number"
          min={1}
          label="Maximum access count"
          value={draft.maxAccessCount ?? ""}
          disabled={readOnly}
          onChange={(event) => change({ maxAccessCount: readMaxAccessCount(event.target.value) })}
          hint={
            accessCount !== undefined
              ? `Current access count: ${accessCount}`
              : "If set, users will no longer be able to access this Send once the maximum access count is reached."
          }
        />
        <PasswordInput
          label={hasPassword ? "New password" : "Password"}
          autoComplete="new-password"
          value={draft.password}
          disabled={readOnly}
          onChange={(password) => change({ password })}
          hint={
            hasPassword
              ? "A password is currently set. Leave empty to keep it."
              : "Optionally require a password for users to access this Send."
          }
        />
        <TextArea
          label="Private notes"
          rows={3}
          value={draft.notes}
          disabled={readOnly}
          onChange={(event) => change({ notes: event.target.value })}
        />
      </SectionBody>
      <Divider />
      <ToggleRow
        label="Hide my email address from recipients"
        checked={draft.hideEmail === true}
        disabled={readOnly}
        onChange={(hideEmail) => change({ hideEmail })}
      />
      <ToggleRow
        label="Deactivate this Send so no one can access it"
        checked={draft.disabled}
        disabled={readOnly}
        onChange={(disabled) => change({ disabled })}
      />
    </Section>
  );
}
