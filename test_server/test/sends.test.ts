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
