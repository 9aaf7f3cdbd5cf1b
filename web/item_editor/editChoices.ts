// The fixed choices of the item form and the card brand read from a number.
import { UriMatchMode } from "../vault_crypto";

export const URI_MATCH_OPTIONS: readonly { label: string; match: UriMatchMode | null }[] = [
  { label: "Default", match: null },
  { label: "Base domain", match: UriMatchMode.Domain },
  { label: "Host", match: UriMatchMode.Host },
  { label: "Starts with", match: UriMatchMode.StartsWith },
  { label: "Regular expression", match: UriMatchMode.RegularExpression },
  { label: "Exact", match: UriMatchMode.Exact },
  { label: "Never", match: UriMatchMode.Never },
];

export const CARD_BRANDS = [
  "Visa",
  "Mastercard",
  "Amex",
  "Discover",
  "Diners Club",
  "JCB",
  "Maestro",
  "UnionPay",
  "RuPay",
  "Other",
] as const;

const MONTH_NAMES = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

/** "01 - January" … "12 - December"; the stored value is the month's number without a leading zero. */
export const EXPIRY_MONTHS: readonly { label: string; value: string }[] = MONTH_NAMES.map((name, index) => ({
  label: `${String(index + 1).padStart(2, "0")} - ${name}`,
  value: String(index + 1),
}));

export const IDENTITY_TITLES = ["Mr", "Mrs", "Ms", "Mx", "Dr"] as const;

function startsInRange(digits: string, length: number, low: number, high: number): boolean {
  if (digits.length < length) return false;
  const head = Number(digits.slice(0, length));
  return head >= low && head <= high;
}

/** The brand the number's first digits name, or "" (Maestro, UnionPay, RuPay and Other are picked by hand). */
export function detectCardBrand(number: string): string {
  const digits = number.replace(/\D/g, "");
  if (digits.startsWith("4")) return "Visa";
  if (startsInRange(digits, 2, 51, 55) || startsInRange(digits, 2, 22, 27)) return "Mastercard";
  if (digits.startsWith("34") || digits.startsWith("37")) return "Amex";
  if (digits.startsWith("6011") || digits.startsWith("65")) return "Discover";
  if (startsInRange(digits, 3, 300, 305) || digits.startsWith("36") || digits.startsWith("38")) return "Diners Club";
  if (digits.startsWith("35")) return "JCB";
  return "";
}
