import { CopyButton, FieldRow } from "../ui_foundation";
import { formatTotpCode } from "../vault_items";
import { TotpCountdown } from "./TotpCountdown";
import { useTotpState } from "./useTotp";

const LABEL = "Verification code (TOTP)";

export function TotpFieldRow({ text }: { text: string }) {
  const { code: value, tried } = useTotpState(text);
  // Until the key has been tried there is nothing to say about it.
  if (!value) return <FieldRow label={LABEL}>{tried ? "Invalid authenticator key" : ""}</FieldRow>;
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
