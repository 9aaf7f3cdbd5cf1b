/**
 * The addresses of the invitation's text: split at every run of blanks, line
 * ends, commas and semicolons. The same address twice, in any case, is sent
 * once: the server would invite the first and refuse the rest, leaving a
 * half-done invitation reported as a failure.
 */
export function inviteAddresses(text: string): string[] {
  const seen = new Set<string>();
  const addresses: string[] = [];
  for (const piece of text.split(/[\s,;]+/)) {
    const address = piece.trim();
    if (address === "" || seen.has(address.toLowerCase())) continue;
    seen.add(address.toLowerCase());
    addresses.push(address);
  }
  return addresses;
}
