import { CopyButton, FieldRow } from "../ui_foundation";

/** A read-only row whose value can be copied; nothing to copy while it is empty. */
export function CopyRow({ label, value, copyLabel = label, mono }: { label: string; value: string; copyLabel?: string; mono?: boolean }) {
  return (
    <FieldRow label={label} mono={mono} actions={value ? <CopyButton value={value} label={copyLabel} /> : undefined}>
      {value}
    </FieldRow>
  );
}
