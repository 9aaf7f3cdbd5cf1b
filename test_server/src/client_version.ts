// The client's version from its Bitwarden-Client-Version header.
import { header, type Ctx } from "./http.ts";

function parse(text: string): number[] | null {
  const m = /^\s*(\d+)\.(\d+)\.(\d+)/.exec(text);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/** True when the client says it is at least `version`; a missing or unreadable header is not. */
export function clientAtLeast(ctx: Ctx, version: string): boolean {
  const given = parse(header(ctx, "bitwarden-client-version") ?? "");
  const wanted = parse(version)!;
  if (!given) return false;
  for (let i = 0; i < 3; i++) {
    if (given[i] !== wanted[i]) return given[i] > wanted[i];
  }
  return true;
}
