import { hostBinding, hostCall } from "../host_bindings";

const SCHEME = /^[a-z][a-z\d+.-]*:/i;
// "example.com:8443/login" is a host and port, not a scheme "example.com".
// "tel:" numbers are digits too, so that scheme is always one.
const HOST_AND_PORT = /^[a-z][a-z\d+.-]*:\d+(?:[/?#]|$)/i;

/** The address as it is opened: "https://" goes in front when it names no scheme. */
export function externalUrl(url: string): string {
  const text = url.trim();
  const hasScheme = SCHEME.test(text) && (!HOST_AND_PORT.test(text) || /^tel:/i.test(text));
  return hasScheme ? text : `https://${text}`;
}

/** Opens the address with the system's default handler; fails when the host refuses it. */
export async function openExternalUrl(url: string): Promise<void> {
  const target = externalUrl(url);
  await hostCall(async () => (await hostBinding("opener")).openUrl(target));
}
