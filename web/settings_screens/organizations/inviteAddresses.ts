import { isValidEmail } from "../../ui_foundation";

export interface InviteAddresses {
  /** Each address once, in the order typed. */
  addresses: string[];
  /** Those that are not e-mail addresses: an invitation goes out only when there are none. */
  refused: string[];
}

/**
 * The addresses of the invitation's text: split at every run of blanks, line
 * ends, commas and semicolons. The same address twice, in any case, is sent
 * once: the server would invite the first and refuse the rest, leaving a
 * half-done invitation reported as a failure. The server takes any text as an
 * address and makes a member of it, so the form is checked here.
 */
export function inviteAddresses(text: string): InviteAddresses {
  const seen = new Set<string>();
  const addresses: string[] = [];
  for (const piece of text.split(/[\s,;]+/)) {
    const address = piece.trim();
    if (address === "" || seen.has(address.toLowerCase())) continue;
    seen.add(address.toLowerCase());
    addresses.push(address);
  }
  return { addresses, refused: addresses.filter((address) => !isValidEmail(address)) };
}

/** The message beside the field that names the refused addresses. */
export function refusedAddressesMessage(refused: string[]): string {
  return refused.length === 1 ? `Not an email address: ${refused[0]}` : `Not email addresses: ${refused.join(", ")}`;
}
