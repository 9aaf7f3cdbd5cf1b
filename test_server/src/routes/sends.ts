// /api/sends: text Sends, file Sends (announce, then upload) and their changes.
import { randomBytes } from "node:crypto";
import { parseRfc3339 } from "../dates.ts";
import { refuse } from "../errors.ts";
import { jsonBody, uploadedFile, type Ctx, type Router } from "../http.ts";
import { hashPassword } from "../passwords.ts";
import { numberOrNull, type Body, type Shape } from "../shape.ts";
import { newId, type Send } from "../store.ts";
import { displaySize, sendJson } from "../views.ts";

const TEXT = 0;
const FILE = 1;
const MAX_DELETION_DAYS = 31;

const sendShape: Shape = {
  type: "integer",
  key: "string",
  password: "string?",
  maxAccessCount: "numstr?",
  expirationDate: "date?",
  deletionDate: "date",
  disabled: "boolean",
  hideEmail: "boolean?",
  name: "string",
  notes: "string?",
  text: "object?",
  file: "object?",
  fileLength: "numstr?",
  id: "string?",
};

function checkDeletionDate(ctx: Ctx, body: Body): number {
  const deletion = parseRfc3339(body.deletionDate)!;
  if (deletion > ctx.app.now() + MAX_DELETION_DAYS * 24 * 3600 * 1000) {
    throw refuse(
      "You cannot have a Send with a deletion date that far into the future. Adjust the Deletion Date to a value less than 31 days from now and try again.",
    );
  }
  return deletion;
}

/** The parts of a Send that every save writes. */
function writeCommon(ctx: Ctx, send: Send, body: Body): void {
  send.name = body.name;
  send.key = body.key;
  send.deletionDate = checkDeletionDate(ctx, body);
  send.notes = body.notes ?? null;
  send.maxAccessCount = numberOrNull(body.maxAccessCount);
  send.expirationDate = parseRfc3339(body.expirationDate);
  send.hideEmail = body.hideEmail ?? null;
  send.disabled = body.disabled;
  send.revisionDate = ctx.app.now();
}

function withoutResponse(value: Record<string, unknown>): Record<string, unknown> {
  const { response: _ignored, ...rest } = value;
  return rest;
}

function newSend(ctx: Ctx, body: Body): Send {
  if (body.type !== TEXT && body.type !== FILE) throw refuse("Invalid Send type");
  const data = body.type === TEXT ? body.text : body.file;
  if (data == null) throw refuse("Send data not provided");
  const send: Send = {
    id: ctx.seedId ?? newId(),
    userId: ctx.user.id,
    type: body.type,
    name: "",
    notes: null,
    data: withoutResponse(data),
    key: "",
    maxAccessCount: null,
    accessCount: 0,
    password: null,
    disabled: false,
    hideEmail: null,
    revisionDate: 0,
    expirationDate: null,
    deletionDate: 0,
    bytes: null,
  };
  writeCommon(ctx, send, body);
  if (body.password != null) send.password = hashPassword(body.password, ctx.app.settings.passwordIterations);
  return send;
}

function createTextSend(ctx: Ctx) {
  const body = jsonBody(ctx, sendShape);
  if (body.type === FILE) throw refuse("File sends should use /api/sends/file/v2");
  const send = newSend(ctx, body);
  ctx.app.store.sends.set(send.id, send);
  return sendJson(send);
}

function announceFileSend(ctx: Ctx) {
  const body = jsonBody(ctx, sendShape);
  if (body.type !== FILE) throw refuse("Send content is not a file");
  const length = numberOrNull(body.fileLength);
  if (length === null) throw refuse("Invalid send length");
  if (length < 0) throw refuse("Send size can't be negative");
  const send = newSend(ctx, body);
  const fileId = randomBytes(32).toString("hex");
  Object.assign(send.data, { id: fileId, size: length, sizeName: displaySize(length) });
  ctx.app.store.sends.set(send.id, send);
  return {
    fileUploadType: 0,
    object: "send-fileUpload",
    url: `/sends/${send.id}/file/${fileId}`,
    sendResponse: sendJson(send),
  };
}

function ownSend(ctx: Ctx, missing = "Send not found"): Send {
  const send = ctx.app.store.sends.get(ctx.params.id);
  if (!send || send.userId !== ctx.user.id) throw refuse(missing);
  return send;
}

function uploadSendFile(ctx: Ctx) {
  const file = uploadedFile(ctx);
  const send = ownSend(ctx, "Send not found. Unable to save the file.");
  if (send.type !== FILE) throw refuse("Send is not a file type send.");
  if (file.fileName === null) throw refuse("Send file name does not match or is not provided.");
  if (file.fileName !== send.data.fileName) throw refuse("Send file name does not match.");
  if (ctx.params.fileId !== send.data.id) throw refuse("Send file does not match send data.");
  if (file.data.length !== send.data.size) throw refuse("Send file size does not match.");
  send.bytes = file.data;
}

function updateSend(ctx: Ctx) {
  const body = jsonBody(ctx, sendShape);
  const send = ownSend(ctx);
  if (send.type !== body.type) throw refuse("Sends can't change type");
  checkDeletionDate(ctx, body);
  // A file Send's file is fixed; only a text Send's content changes.
  if (body.type === TEXT) {
    if (body.text == null) throw refuse("Send data not provided");
    send.data = withoutResponse(body.text);
  }
  writeCommon(ctx, send, body);
  // No password in the body keeps the one set before.
  if (body.password != null) send.password = hashPassword(body.password, ctx.app.settings.passwordIterations);
  return sendJson(send);
}

function removePassword(ctx: Ctx) {
  const send = ownSend(ctx);
  send.password = null;
  send.revisionDate = ctx.app.now();
  return sendJson(send);
}

function deleteSend(ctx: Ctx) {
  const send = ownSend(ctx);
  ctx.app.store.sends.delete(send.id);
}

export function sendRoutes(router: Router): void {
  router
    .add("POST", "/api/sends", createTextSend)
    .add("POST", "/api/sends/file/v2", announceFileSend)
    .add("POST", "/api/sends/:id/file/:fileId", uploadSendFile)
    .add("PUT", "/api/sends/:id", updateSend)
    .add("PUT", "/api/sends/:id/remove-password", removePassword)
    .add("DELETE", "/api/sends/:id", deleteSend);
}
