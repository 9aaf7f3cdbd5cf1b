import { Button, Checkbox, IconButton, PasswordInput, Section, SectionBody, Select, TextInput, useFocusAdded } from "../ui_foundation";
import { type CustomField, FieldKind, LinkedFieldTarget } from "../vault_crypto";
import { PlusIcon, TrashIcon } from "./icons";
import { withFieldType } from "./itemFormRules";

export interface CustomFieldsEditProps {
  fields: CustomField[];
  /** Linked fields exist on logins only. */
  isLogin: boolean;
  /** False: hidden values stay masked and cannot be turned into plain text. */
  canView: boolean;
  onChange: (fields: CustomField[]) => void;
}

export function CustomFieldsEdit({ fields, isLogin, canView, onChange }: CustomFieldsEditProps) {
  const update = (index: number, field: CustomField) => onChange(fields.map((old, i) => (i === index ? field : old)));
  const { newest, added } = useFocusAdded<HTMLInputElement>(fields.length);
  return (
    <Section title="Custom fields">
      <SectionBody>
        {fields.length === 0 && <p className="text-sm text-muted">No custom fields.</p>}
        {fields.map((field, index) => {
          // A hidden value the user may not see must not be shown by changing its type.
          const locked = field.type === FieldKind.Hidden && !canView;
          return (
            <div key={index} className="flex flex-col gap-3 rounded-lg border border-line p-3">
              <div className="flex items-end gap-2">
                <TextInput
                  ref={index === fields.length - 1 ? newest : undefined}
                  className="min-w-0 flex-1"
                  label="Field label"
                  value={field.name}
                  onChange={(event) => update(index, { ...field, name: event.target.value })}
                />
                <Select
                  className="w-32"
                  label="Type"
                  value={String(field.type)}
                  disabled={locked}
                  onChange={(event) => update(index, withFieldType(field, Number(event.target.value) as FieldKind))}
                >
                  <option value={FieldKind.Text}>Text</option>
                  <option value={FieldKind.Hidden}>Hidden</option>
                  <option value={FieldKind.Boolean}>Checkbox</option>
                  {isLogin && <option value={FieldKind.Linked}>Linked</option>}
                </Select>
                <IconButton label="Remove field" className="mb-1" onClick={() => onChange(fields.filter((_, i) => i !== index))}>
                  <TrashIcon className="size-[18px]" />
                </IconButton>
              </div>
              <FieldValue field={field} canView={canView} onChange={(next) => update(index, next)} />
            </div>
          );
        })}
        <Button
          variant="ghost"
          size="sm"
          type="button"
          className="self-start"
          onClick={() => {
            added();
            onChange([...fields, { name: "", value: "", type: FieldKind.Text, linkedId: null }]);
          }}
        >
          <PlusIcon className="size-4" /> Add field
        </Button>
      </SectionBody>
    </Section>
  );
}

function FieldValue({ field, canView, onChange }: { field: CustomField; canView: boolean; onChange: (field: CustomField) => void }) {
  switch (field.type) {
    case FieldKind.Hidden:
      return (
        <PasswordInput
          label="Value"
          value={field.value}
          disabled={!canView}
          revealable={canView}
          onChange={(value) => onChange({ ...field, value })}
        />
      );
    case FieldKind.Boolean:
      return (
        <Checkbox label="Checked" checked={field.value === "true"} onChange={(checked) => onChange({ ...field, value: String(checked) })} />
      );
    case FieldKind.Linked:
      return (
        <Select
          label="Linked to"
          value={String(field.linkedId ?? LinkedFieldTarget.Username)}
          onChange={(event) => onChange({ ...field, linkedId: Number(event.target.value) as LinkedFieldTarget })}
        >
          <option value={LinkedFieldTarget.Username}>Username</option>
          <option value={LinkedFieldTarget.Password}>Password</option>
        </Select>
      );
    default:
      return <TextInput label="Value" value={field.value} onChange={(event) => onChange({ ...field, value: event.target.value })} />;
  }
}
