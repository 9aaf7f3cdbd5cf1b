// Item attachments: announce (v2), upload the encrypted bytes, fetch the download
// address, delete; and the download itself under /attachments, authorised by the
// short-lived token in its address.
import { randomBytes } from "node:crypto";
import { cipherAccess } from "../access.ts";
import { notFound, refuse } from "../errors.ts";
import { RawReply, jsonBody, uploadedFile, type Ctx, type Router } from "../http.ts";
import { numberOrNull } from "../shape.ts";
import type { Attachment } from "../store.ts";
import { attachmentJson, cipherJson } from "../views.ts";
import { writableCipher } from "./ciphers.ts";

const SIZE_LEEWAY = 1024 * 1024;

function announce(ctx: Ctx) {
  const body = jsonBody(ctx, { key: "string", fileName: "string", fileSize: "numstr", adminRequest: "boolean?" });
  const cipher = writableCipher(ctx);
  const fileSize = numberOrNull(body.fileSize)!;
  if (fileSize < 0) throw refuse("Attachment size can't be negative");
  const attachment: Attachment = {
    id: ctx.seedId ?? randomBytes(10).toString("hex"),
    cipherId: cipher.id,
    fileName: body.fileName,
    key: body.key,
    fileSize,
    bytes: null,
  };
  ctx.app.store.attachments.set(attachment.id, attachment);
  return {
    object: "attachment-fileUpload",
    attachmentId: attachment.id,
    url: `/ciphers/${cipher.id}/attachment/${attachment.id}`,
    fileUploadType: 0,
    [body.adminRequest === true ? "cipherMiniResponse" : "cipherResponse"]: cipherJson(ctx.app, ctx.user, cipher),
  };
}

function attachmentOfRoute(ctx: Ctx): Attachment {
  const attachment = ctx.app.store.attachments.get(ctx.params.aid);
  if (!attachment) throw refuse("Attachment doesn't exist");
  if (attachment.cipherId !== ctx.params.id) throw refuse("Attachment doesn't belong to cipher");
  return attachment;
}

function upload(ctx: Ctx) {
  const attachment = attachmentOfRoute(ctx);
  const file = uploadedFile(ctx);
  writableCipher(ctx);
  const size = file.data.length;
  const min = attachment.fileSize - SIZE_LEEWAY;
  const max = attachment.fileSize + SIZE_LEEWAY;
  if (size < min || size > max) {
    ctx.app.store.attachments.delete(attachment.id);
    throw refuse(`Attachment size mismatch (expected within [${min}, ${max}], got ${size})`);
  }
  attachment.fileSize = size;
  attachment.bytes = file.data;
}

function describe(ctx: Ctx) {
  const cipher = ctx.app.store.ciphers.get(ctx.params.id);
  if (!cipher) throw refuse("Cipher doesn't exist");
  if (!cipherAccess(ctx.app.store, ctx.user, cipher)) throw refuse("Cipher is not accessible");
  return attachmentJson(ctx.app, attachmentOfRoute(ctx));
}

function remove(ctx: Ctx) {
  const attachment = ctx.app.store.attachments.get(ctx.params.aid);
  if (!attachment) throw refuse("Attachment doesn't exist");
  if (attachment.cipherId !== ctx.params.id) throw refuse("Attachment from other cipher");
  writableCipher(ctx, "Cipher cannot be deleted by user");
  ctx.app.store.attachments.delete(attachment.id);
}

function download(ctx: Ctx) {
  const claims = ctx.app.verify(ctx.query.get("token") ?? "", "file_download");
  if (!claims || claims.sub !== ctx.params.cipherId || claims.file_id !== ctx.params.aid) {
    throw refuse("Invalid claim");
  }
  const attachment = ctx.app.store.attachments.get(ctx.params.aid);
  if (!attachment?.bytes) throw notFound();
  return new RawReply(attachment.bytes, "application/octet-stream");
}

export function attachmentRoutes(router: Router): void {
  router
    .add("POST", "/api/ciphers/:id/attachment/v2", announce)
    .add("POST", "/api/ciphers/:id/attachment/:aid", upload)
    .add("GET", "/api/ciphers/:id/attachment/:aid", describe)
    .add("DELETE", "/api/ciphers/:id/attachment/:aid", remove)
    .add("GET", "/attachments/:cipherId/:aid", download, { auth: false });
}
