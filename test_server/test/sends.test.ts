import { describe, expect, it } from "vitest";
import { T0, account, call, errorOf, multipart, useServer } from "./helpers.ts";

const ctx = useServer();
const DAY = 24 * 3600 * 1000;

function textSend(overrides: Record<string, unknown> = {}) {
  return {
    type: 0,
    name: "2.name",
    notes: null,
    key: "2.sendkey",
    maxAccessCount: null,
    expirationDate: null,
    deletionDate: new Date(T0 + 7 * DAY).toISOString(),
    disabled: false,
    hideEmail: false,
    password: null,
    text: { text: "2.text", hidden: false },
    file: null,
    ...overrides,
  };
}

const fileSend = (overrides: Record<string, unknown> = {}) =>
  textSend({ type: 1, text: null, file: { fileName: "2.encrypted-name" }, fileLength: 5, ...overrides });

describe("text Sends", () => {
  it("answers the Send with accessId made of the id's bytes", async () => {
    const token = await account(ctx.server, "s@x.com");
    const reply = await call(ctx.server, "POST", "/api/sends", { token, json: textSend() });
    expect(reply.status).toBe(200);
    const idBytes = Buffer.from(reply.body.id.replace(/-/g, ""), "hex");
    expect(reply.body).toMatchObject({
      accessId: idBytes.toString("base64url"),
      type: 0,
      text: { text: "2.text", hidden: false },
      file: null,
      password: null,
      accessCount: 0,
      deletionDate: "2025-03-08T12:00:00.000000Z",
      object: "send",
    });
  });

  it.each([
    ["no deletionDate", { deletionDate: null }, 422],
    ["disabled as text", { disabled: "false" }, 422],
    ["maxAccessCount as an object", { maxAccessCount: {} }, 422],
    ["a deletion date 32 days ahead", { deletionDate: new Date(T0 + 32 * DAY).toISOString() }, 400],
    ["a deletion date exactly 31 days ahead", { deletionDate: new Date(T0 + 31 * DAY).toISOString() }, 200],
  ])("with %s answers %s", async (_case, overrides, status) => {
    const token = await account(ctx.server, "d@x.com");
    const reply = await call(ctx.server, "POST", "/api/sends", { token, json: textSend(overrides) });
    expect(reply.status).toBe(status);
    if (status === 400) expect(reply.body.message).toMatch(/^You cannot have a Send with a deletion date that far/);
  });

  it("keeps the password when an update sends null, and removes it on request", async () => {
    const token = await account(ctx.server, "p@x.com");
    const created = await call(ctx.server, "POST", "/api/sends", { token, json: textSend({ password: "send-hash" }) });
    const password = created.body.password;
    expect(typeof password).toBe("string");
    const updated = await call(ctx.server, "PUT", `/api/sends/${created.body.id}`, {
      token,
      json: textSend({ name: "2.new", password: null }),
    });
    expect(updated.body).toMatchObject({ name: "2.new", password });
    const removed = await call(ctx.server, "PUT", `/api/sends/${created.body.id}/remove-password`, { token });
    expect(removed.body.password).toBeNull();
    expect((await call(ctx.server, "DELETE", `/api/sends/${created.body.id}`, { token })).status).toBe(200);
    const missing = await call(ctx.server, "DELETE", `/api/sends/${created.body.id}`, { token });
    expect(missing.body).toEqual(errorOf("Send not found"));
  });
});

describe("file Sends", () => {
  it("are refused by POST /api/sends", async () => {
    const token = await account(ctx.server, "f@x.com");
    const reply = await call(ctx.server, "POST", "/api/sends", { token, json: fileSend() });
    expect(reply.status).toBe(400);
  });

  it.each([
    ["the exact name and size", "2.encrypted-name", 5, 200, null],
    ["another file name", "2.other", 5, 400, "Send file name does not match."],
    ["one byte more", "2.encrypted-name", 6, 400, "Send file size does not match."],
  ])("take an upload with %s", async (_case, fileName, size, status, message) => {
    const token = await account(ctx.server, "u@x.com");
    const announced = await call(ctx.server, "POST", "/api/sends/file/v2", { token, json: fileSend() });
    const send = announced.body.sendResponse;
    expect(send.file).toMatchObject({ fileName: "2.encrypted-name", size: "5", sizeName: "5.00 bytes" });
    const upload = multipart(fileName, Buffer.alloc(size, 1));
    const reply = await call(ctx.server, "POST", `/api/sends/${send.id}/file/${send.file.id}`, { token, ...upload });
    expect(reply.status).toBe(status);
    if (message) expect(reply.body.message).toBe(message);
  });
});

describe("a recipient opening a Send", () => {
  const open = (accessId: string, password?: string) =>
    call(ctx.server, "POST", `/api/sends/access/${accessId}`, { json: password === undefined ? {} : { password } });

  it("gets the text Send without signing in, and each access counts up to the limit", async () => {
    const token = await account(ctx.server, "r@x.com");
    const created = (await call(ctx.server, "POST", "/api/sends", { token, json: textSend({ maxAccessCount: 2 }) })).body;
    const first = await open(created.accessId);
    expect(first.status).toBe(200);
    expect(first.body).toEqual({
      id: created.id,
      type: 0,
      name: "2.name",
      text: { text: "2.text", hidden: false },
      file: null,
      expirationDate: null,
      creatorIdentifier: "r@x.com",
      object: "send-access",
    });
    expect((await open(created.accessId)).status).toBe(200);
    const used = await open(created.accessId);
    expect(used.status).toBe(404);
    expect(used.body).toEqual(errorOf("Send does not exist or is no longer available"));
  });

  it.each([
    ["disabled", { disabled: true }, 0],
    ["expired", { expirationDate: new Date(T0 + DAY).toISOString() }, 2 * DAY],
    ["past its deletion date", { deletionDate: new Date(T0 + DAY).toISOString() }, 2 * DAY],
  ])("is refused with 404 when the Send is %s", async (_case, overrides, later) => {
    const token = await account(ctx.server, "n@x.com");
    const created = (await call(ctx.server, "POST", "/api/sends", { token, json: textSend(overrides) })).body;
    ctx.server.control.advanceTime(later);
    expect((await open(created.accessId)).status).toBe(404);
  });

  it("checks the password hash and hides the e-mail when asked", async () => {
    const token = await account(ctx.server, "h@x.com");
    const json = textSend({ password: "send-hash", hideEmail: true });
    const created = (await call(ctx.server, "POST", "/api/sends", { token, json })).body;
    expect((await open(created.accessId)).status).toBe(401);
    const wrong = await open(created.accessId, "other-hash");
    expect(wrong.status).toBe(400);
    expect(wrong.body.message).toBe("Invalid password");
    const right = await open(created.accessId, "send-hash");
    expect(right.status).toBe(200);
    expect(right.body.creatorIdentifier).toBeNull();
  });

  it("downloads a file Send through a short-lived address and counts that access only", async () => {
    const token = await account(ctx.server, "g@x.com");
    const send = (await call(ctx.server, "POST", "/api/sends/file/v2", { token, json: fileSend({ maxAccessCount: 1 }) })).body.sendResponse;
    const bytes = Buffer.from([1, 2, 3, 4, 5]);
    await call(ctx.server, "POST", `/api/sends/${send.id}/file/${send.file.id}`, { token, ...multipart("2.encrypted-name", bytes) });
    const opened = await open(send.accessId);
    expect(opened.body.file).toMatchObject({ id: send.file.id, fileName: "2.encrypted-name", size: "5" });
    const access = await call(ctx.server, "POST", `/api/sends/${send.id}/access/file/${send.file.id}`, { json: {} });
    expect(access.body).toMatchObject({ object: "send-fileDownload", id: send.file.id });
    const url = new URL(access.body.url);
    const download = await fetch(ctx.server.url + url.pathname + url.search);
    expect(Buffer.from(await download.arrayBuffer())).toEqual(bytes);
    expect((await call(ctx.server, "GET", url.pathname + "?t=forged")).status).toBe(404);
    // The one access the limit allows was the download.
    expect((await call(ctx.server, "POST", `/api/sends/${send.id}/access/file/${send.file.id}`, { json: {} })).status).toBe(404);
    ctx.server.control.advanceTime(3 * 60 * 1000);
    expect((await fetch(ctx.server.url + url.pathname + url.search)).status).toBe(404);
  });
});
