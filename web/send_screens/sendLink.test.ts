// A Send as its recipient meets it: the copied link's key material, an
// independent HKDF and AES (Node's crypto), and the server's public access
// routes, against Sends the store saved.
import { createDecipheriv, createHmac, hkdfSync, pbkdf2Sync, timingSafeEqual } from "node:crypto";
import { describe, expect, it } from "vitest";
import { setPlatformFetch } from "../server_api";
import { type PlatformFetch, standardFetch } from "../server_api/platformFetch";
import { sendShareLink, type SendDraft, SendKind } from "../vault_crypto";
import { nativeDecrypt } from "../vault_crypto/test/nativeCipher";
import { useStoreWorld } from "../app_state/test/harness";
import { newSendDraft } from "./sendDraft";

const world = useStoreWorld();
const state = () => world.store.getState();

/** The link's key material and the Send key a recipient derives from it. */
function keyOfLink(link: string): { accessId: string; material: Buffer; key: Buffer } {
  const [, accessId, encoded] = /\/#\/send\/([^/]+)\/([A-Za-z0-9_-]{22})$/.exec(link)!;
  const material = Buffer.from(encoded, "base64url");
  const key = Buffer.from(hkdfSync("sha256", material, Buffer.from("bitwarden-send"), Buffer.from("send"), 64));
  return { accessId, material, key };
}

function decryptFileBytes(key: Buffer, bytes: Buffer): Buffer {
  expect(bytes[0]).toBe(2);
  const [iv, mac, data] = [bytes.subarray(1, 17), bytes.subarray(17, 49), bytes.subarray(49)];
  expect(timingSafeEqual(createHmac("sha256", key.subarray(32)).update(iv).update(data).digest(), mac)).toBe(true);
  const decipher = createDecipheriv("aes-256-cbc", key.subarray(0, 32), iv);
  return Buffer.concat([decipher.update(data), decipher.final()]);
}

async function access(path: string, body: unknown) {
  const reply = await fetch(world.server.url + path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: reply.status, json: await reply.json() };
}

const draft = (patch: Partial<SendDraft>): SendDraft => ({ ...newSendDraft(SendKind.Text), ...patch });

describe("the Send link", () => {
  it("opens a password text Send with the link's key alone", async () => {
    await world.signUp("ada@example.com");
    const send = await state().saveSend(draft({ name: "Wifi", text: "hunter2 on the router", password: "open sesame" }));
    const link = sendShareLink(state().account!.serverUrl, send);
    const { accessId, material, key } = keyOfLink(link);
    expect(accessId).toBe(send.accessId);

    const password = pbkdf2Sync("open sesame", material, 100_000, 32, "sha256").toString("base64");
    expect((await access(`/api/sends/access/${accessId}`, { password: "wrong" })).status).toBe(400);
    const opened = await access(`/api/sends/access/${accessId}`, { password });
    expect(opened.status).toBe(200);
    expect(nativeDecrypt(key, opened.json.name).toString()).toBe("Wifi");
    expect(nativeDecrypt(key, opened.json.text.text).toString()).toBe("hunter2 on the router");
  });

  it("opens a file Send's bytes, and an edit keeps the link", async () => {
    await world.signUp("ada@example.com");
    const bytes = new Uint8Array([0, 1, 2, 250, 251, 252]);
    const file = { name: "data.bin", arrayBuffer: async () => bytes.buffer.slice(0) as ArrayBuffer };
    const send = await state().saveSend(draft({ type: SendKind.File, name: "Data", fileName: "data.bin" }), file);
    const edited = await state().saveSend({
      ...draft({ type: SendKind.File, name: "Data v2", fileName: "data.bin" }),
      id: send.id,
      keyMaterial: send.keyMaterial,
    } as SendDraft);
    const link = sendShareLink(state().account!.serverUrl, edited);
    expect(link).toBe(sendShareLink(state().account!.serverUrl, send));
    const { accessId, key } = keyOfLink(link);

    const opened = await access(`/api/sends/access/${accessId}`, {});
    expect(nativeDecrypt(key, opened.json.name).toString()).toBe("Data v2");
    expect(nativeDecrypt(key, opened.json.file.fileName).toString()).toBe("data.bin");
    const download = await access(`/api/sends/${opened.json.id}/access/file/${opened.json.file.id}`, {});
    const content = Buffer.from(await (await fetch(download.json.url)).arrayBuffer());
    expect(decryptFileBytes(key, content)).toEqual(Buffer.from(bytes));
  });
});

describe("a file Send whose upload fails", () => {
  it("is deleted again, so no Send without a file stays and a retry makes the only one", async () => {
    await world.signUp("ada@example.com");
    const failingUpload: PlatformFetch = (url, request) =>
      /\/api\/sends\/[^/]+\/file\//.test(url) ? Promise.reject(new Error("connection reset")) : standardFetch(url, request);
    setPlatformFetch(failingUpload);
    const file = { name: "a.txt", arrayBuffer: async () => new TextEncoder().encode("abc").buffer as ArrayBuffer };
    const fileDraft = draft({ type: SendKind.File, name: "A", fileName: "a.txt" });
    await expect(state().saveSend(fileDraft, file)).rejects.toThrow(
      "The file could not be uploaded (connection reset), so no Send was created.",
    );
    setPlatformFetch(standardFetch);
    await state().sync();
    expect(state().vault.sends).toEqual([]);

    await state().saveSend(fileDraft, file);
    await state().sync();
    expect(state().vault.sends.map((send) => send.name)).toEqual(["A"]);
  });
});
