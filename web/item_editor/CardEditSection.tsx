import { PasswordInput, Section, SectionBody, Select, TextInput } from "../ui_foundation";
import type { CardDetails } from "../vault_crypto";
import { CARD_BRANDS, detectCardBrand, EXPIRY_MONTHS } from "./editChoices";

export interface CardEditSectionProps {
  card: CardDetails;
  onChange: (patch: Partial<CardDetails>) => void;
}

export function CardEditSection({ card, onChange }: CardEditSectionProps) {
  // A brand from elsewhere stays visible and selected.
  const foreignBrand = card.brand && !(CARD_BRANDS as readonly string[]).includes(card.brand) ? card.brand : null;
  const setNumber = (number: string) => onChange(card.brand ? { number } : { number, brand: detectCardBrand(number) });
  return (
    <Section title="Card details">
      <SectionBody>
        <TextInput
          label="Cardholder name"
          autoComplete="off"
          value={card.cardholderName}
          onChange={(event) => onChange({ cardholderName: event.target.value })}
        />
        <PasswordInput label="Number" inputMode="numeric" value={card.number} onChange={setNumber} />
        <Select label="Brand" value={card.brand} onChange={(event) => onChange({ brand: event.target.value })}>
          <option value="">-- Select --</option>
          {CARD_BRANDS.map((brand) => (
            <option key={brand} value={brand}>
              {brand}
            </option>
          ))}
          {foreignBrand && <option value={foreignBrand}>{foreignBrand}</option>}
        </Select>
        <div className="grid grid-cols-2 gap-3">
          <Select label="Expiration month" value={card.expMonth} onChange={(event) => onChange({ expMonth: event.target.value })}>
            <option value="">-- Select --</option>
            {EXPIRY_MONTHS.map((month) => (
              <option key={month.value} value={month.value}>
                {month.label}
              </option>
            ))}
          </Select>
          <TextInput
            label="Expiration year"
            placeholder="e.g. 2030"
            inputMode="numeric"
            value={card.expYear}
            onChange={(event) => onChange({ expYear: event.target.value })}
          />
        </div>
        <PasswordInput label="Security code (CVV)" inputMode="numeric" value={card.code} onChange={(code) => onChange({ code })} />
      </SectionBody>
    </Section>
  );
}
