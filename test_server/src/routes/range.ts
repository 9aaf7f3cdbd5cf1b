// /range/<first five hex digits of a SHA-1>: the breached-password range service,
// answering the suffixes of the breached passwords the tests configured.
import { refuse } from "../errors.ts";
import { RawReply, type Ctx, type Router } from "../http.ts";

function range(ctx: Ctx) {
  const prefix = ctx.params.prefix.toUpperCase();
  if (!/^[0-9A-F]{5}$/.test(prefix)) throw refuse("The hash prefix was not in a valid format");
  const lines: string[] = [];
  for (const [sha1, count] of ctx.app.test.breached) {
    if (sha1.startsWith(prefix)) lines.push(`${sha1.slice(5)}:${count}`);
  }
  return new RawReply(lines.join("\r\n"), "text/plain");
}

export function rangeRoutes(router: Router): void {
  router.add("GET", "/range/:prefix", range, { auth: false });
}
