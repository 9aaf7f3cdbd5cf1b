import { FieldRow } from "../ui_foundation";
import { type DecryptedCipher, FieldKind, LinkedFieldTarget } from "../vault_crypto";
import { CopyRow } from "./CopyRow";
import { CheckIcon, SquareIcon } from "./icons";
import { SecretFieldRow } from "./SecretFieldRow";

export function CustomFieldRow({ field, canView }: { field: DecryptedCipher["fields"][number]; canView: boolean }) {
  switch (field.type) {
    case FieldKind.Hidden:
      return <SecretFieldRow label={field.name || "Hidden field"} value={field.value} canView={canView} />;
    case FieldKind.Boolean:
      return (
        <FieldRow label={field.name}>
          {field.value === "true" ? (
            <CheckIcon className="size-5 text-success" aria-label="true" />
          ) : (
            <SquareIcon className="size-5 text-muted" aria-label="false" />
          )}
        </FieldRow>
      );
    case FieldKind.Linked: {
      const target =
        field.linkedId === LinkedFieldTarget.Username
          ? "Username"
          : field.linkedId === LinkedFieldTarget.Password
            ? "Password"
            : `#${field.linkedId}`;
      return <FieldRow label={field.name}>Linked: {target}</FieldRow>;
    }
    default:
      return <CopyRow label={field.name} value={field.value} copyLabel={field.name || "Value"} />;
  }
}
