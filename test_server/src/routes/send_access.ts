// What a Send's recipient reaches without an account: the Send by its access
// id, a file Send's download address, and the download itself, authorised by
// the short-lived token in that address.
import { formatOptionalDate } from "../dates.ts";
import { refuse } from "../errors.ts";
import { jsonBody, RawReply, type Ctx, type Router } from "../http.ts";
import { checkPassword } from "../passwords.ts";
import type { Send } from "../store.ts";
import { sendJson } from "../views.ts";

const TEXT = 0;
const INACCESSIBLE = "Send does not exist or is no longer available";
const DOWNLOAD_LIFETIME_SECONDS = 2 * 60;

function accessIdOf(send: Send): string {
  return Buffer.from(send.id.replace(/-/g, ""), "hex").toString("base64url");
}

/** The Send a recipient may open now: every check the access routes share. */
function openable(ctx: Ctx, send: Send | undefined): Send {
  if (!send) throw refuse(INACCESSIBLE, 404);
  const now = ctx.app.now();
  if (send.maxAccessCount !== null && send.accessCount >= send.maxAccessCount) throw refuse(INACCESSIBLE, 404);
  if (send.expirationDate !== null && now >= send.expirationDate) throw refuse(INACCESSIBLE, 404);
  if (now >= send.deletionDate) throw refuse(INACCESSIBLE, 404);
  if (send.disabled) throw refuse(INACCESSIBLE, 404);
  if (send.password) {
    const { password } = jsonBody(ctx, { password: "string?" });
    if (password == null) throw refuse("Password not provided", 401);
    if (!checkPassword(password, send.password)) throw refuse("Invalid password");
  }
  return send;
}

function accessJson(ctx: Ctx, send: Send) {
  const shown = sendJson(send);
  const owner = ctx.app.store.users.get(send.userId);
  return {
    id: send.id,
    type: send.type,
    name: send.name,
    text: shown.text,
    file: shown.file,
    expirationDate: formatOptionalDate(send.expirationDate),
    creatorIdentifier: send.hideEmail === true ? null : (owner?.email ?? null),
    object: "send-access",
  };
}

function accessSend(ctx: Ctx) {
  const wanted = ctx.params.accessId;
  const found = [...ctx.app.store.sends.values()].find((send) => accessIdOf(send) === wanted);
  const send = openable(ctx, found);
  // A file Send counts its accesses when the file is fetched.
  if (send.type === TEXT) send.accessCount += 1;
  send.revisionDate = ctx.app.now();
  return accessJson(ctx, send);
}

function accessFile(ctx: Ctx) {
  const send = openable(ctx, ctx.app.store.sends.get(ctx.params.id));
  if (send.type === TEXT || send.data.id !== ctx.params.fileId) throw refuse(INACCESSIBLE, 404);
  send.accessCount += 1;
  send.revisionDate = ctx.app.now();
  const now = Math.floor(ctx.app.now() / 1000);
  const token = ctx.app.sign({
    nbf: now,
    exp: now + DOWNLOAD_LIFETIME_SECONDS,
    iss: ctx.app.issuer("send"),
    sub: `${send.id}/${ctx.params.fileId}`,
  });
  return {
    object: "send-fileDownload",
    id: ctx.params.fileId,
    url: `${ctx.app.baseUrl}/api/sends/${send.id}/${ctx.params.fileId}?t=${token}`,
  };
}

function download(ctx: Ctx) {
  const claims = ctx.app.verify(ctx.query.get("t") ?? "", "send");
  const send = ctx.app.store.sends.get(ctx.params.id);
  if (!claims || claims.sub !== `${ctx.params.id}/${ctx.params.fileId}` || !send?.bytes) throw refuse(INACCESSIBLE, 404);
  return new RawReply(send.bytes, "application/octet-stream");
}

export function sendAccessRoutes(router: Router): void {
  router
    .add("POST", "/api/sends/access/:accessId", accessSend, { auth: false })
    .add("POST", "/api/sends/:id/access/file/:fileId", accessFile, { auth: false })
    .add("GET", "/api/sends/:id/:fileId", download, { auth: false });
}
