// The host's "opener" service: http, https, mailto and tel addresses go to
// the desktop's default handler; anything else is refused by the host.
import { invoke } from "./core";

export function openUrl(url: string): Promise<void> {
  return invoke("plugin:opener|open_url", { url });
}
