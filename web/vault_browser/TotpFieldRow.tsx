import { CopyButton } from "../ui_foundation/CopyButton";
import { FieldRow } from "../ui_foundation/Section";
import { formatTotpCode } from "./totp";
import { TotpCountdown } from "./TotpCountdown";
import { useTotp } from "./useTotp";

const LABEL = "Verification code (TOTP)";

export function TotpFieldRow({ text }: { text: string }) {
  const value = useTotp(text);
  if (!value) return <FieldRow label={LABEL}>Invalid authenticator key</FieldRow>;
  return (
    <FieldRow
      label={LABEL}
      actions={
        <>
          <TotpCountdown remaining={value.remaining} period={value.period} size={28} />
          <CopyButton value={value.code} label="Verification code" />
        </>
      }
    >
      <span className="font-mono text-xl font-semibold tracking-widest text-primary">{formatTotpCode(value.code)}</span>
    </FieldRow>
  );
}
