import { FieldRow, Section } from "../ui_foundation";
import type { CardDetails } from "../vault_crypto";
import { CopyRow } from "./CopyRow";
import { SecretFieldRow } from "./SecretFieldRow";

/** "03 / ----": the month padded to two digits, placeholders for what is missing. */
export function formatExpiration(month: string, year: string): string {
  return `${month ? month.padStart(2, "0") : "--"} / ${year || "----"}`;
}

export function CardViewSection({ card }: { card: CardDetails }) {
  return (
    <Section title="Card details">
      {card.cardholderName && <CopyRow label="Cardholder name" value={card.cardholderName} />}
      {card.brand && <FieldRow label="Brand">{card.brand}</FieldRow>}
      {/* Card secrets can always be shown: viewPassword covers passwords only. */}
      {card.number && <SecretFieldRow label="Number" value={card.number} colored={false} />}
      {(card.expMonth || card.expYear) && <FieldRow label="Expiration">{formatExpiration(card.expMonth, card.expYear)}</FieldRow>}
      {card.code && <SecretFieldRow label="Security code" value={card.code} colored={false} />}
    </Section>
  );
}
