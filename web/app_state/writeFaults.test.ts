// Writes that go wrong on the way, through the test server's fault switch: a
// web page or a cut-off body with 200, an error status, a broken connection.
// None is taken as done, and no failed upload leaves a record without its file.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setPlatformFetch, UNREADABLE_ANSWER_MESSAGE } from "../server_api";
import { connectionFailure } from "../server_api/connectionFailure";
import { standardFetch } from "../server_api/platformFetch";
import { HostTransportError } from "../host_bindings/transportFailure";
import { CipherKind, type DecryptedCipher, newCipher, type SendDraft, SendKind } from "../vault_crypto";
import { type ServerFault, useStoreWorld } from "./test/harness";
import { textSendDraft } from "./test/sendDrafts";

const world = useStoreWorld();
const state = () => world.store.getState();
type Fault = Omit<ServerFault, "method" | "path">;

const file = { name: "notes.txt", arrayBuffer: async () => new TextEncoder().encode("attached text").buffer as ArrayBuffer };
const fileSend: SendDraft = { ...textSendDraft("Report"), type: SendKind.File, text: "", fileName: "notes.txt" };

const UPLOAD_FAULTS: Array<[string, Fault]> = [
  ["a web page with 200", { answer: "html" }],
  ["a web page with 200 after the file arrived", { answer: "html", applied: true }],
  ["a cut-off body", { answer: "truncated" }],
  ["a 500", { answer: "status", status: 500 }],
  ["a broken connection", { answer: "reset" }],
];
const REMOVAL_FAULTS: Array<[string, Fault]> = [
  ["a web page with 200", { answer: "html" }],
  ["a cut-off body", { answer: "truncated" }],
  ["a 500", { answer: "status", status: 500 }],
  ["a broken connection", { answer: "reset" }],
];

let item: DecryptedCipher;

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await world.signUp("ada@example.com");
  const draft = newCipher(CipherKind.Login);
  item = await state().saveCipher({ ...draft, name: "Item", login: { ...draft.login!, username: "ada" } });
  return () => vi.restoreAllMocks();
});

const fault = (method: string, path: string, what: Fault) => world.server.control.addFault({ method, path, ...what });
/** The attachment's file upload; its announcement (`…/attachment/v2`, which `*` matches too) passes untouched. */
function faultOnAttachmentUpload(what: Fault) {
  fault("POST", `/api/ciphers/${item.id}/attachment/v2`, {});
  fault("POST", `/api/ciphers/${item.id}/attachment/*`, what);
}
const attachmentNames = () =>
  state()
    .vault.ciphers.find((entry) => entry.id === item.id)!
    .attachments.map((a) => a.fileName);
const sendNames = () => state().vault.sends.map((send) => send.name);

describe("an attachment whose file upload fails", () => {
  it.each(UPLOAD_FAULTS)("by %s is removed again, and a retry makes the only one", async (_fault, what) => {
    faultOnAttachmentUpload(what);
    await expect(state().addAttachment(item, file)).rejects.toThrow(
      /^The file could not be uploaded \(.+\), so no attachment was added\.$/,
    );
    await state().sync({ silent: true });
    expect(attachmentNames()).toEqual([]);

    await state().addAttachment(item, file);
    expect(attachmentNames()).toEqual(["notes.txt"]);
  });

  it.each(REMOVAL_FAULTS)("and whose removal meets %s names the attachment left without its file", async (_fault, what) => {
    faultOnAttachmentUpload({ answer: "status", status: 500 });
    fault("DELETE", `/api/ciphers/${item.id}/attachment/*`, what);
    await expect(state().addAttachment(item, file)).rejects.toThrow(
      'The file could not be uploaded (Request failed (500)). The attachment "notes.txt" remains without its file; delete it from the item.',
    );
    // Listed, so it can be deleted.
    await world.settle();
    expect(attachmentNames()).toEqual(["notes.txt"]);
  });
});

describe("a file upload whose connection breaks in the window", () => {
  it("says what became of the record before the transport's own text, which stands on its own line", async () => {
    const detail = "error sending request for url: Connection reset by peer";
    setPlatformFetch((url, request) =>
      /\/attachment\/(?!v2$)[^/]+$/.test(url) && request.method === "POST"
        ? Promise.reject(connectionFailure(url, "POST", new HostTransportError({ kind: "reset", message: detail })))
        : standardFetch(url, request),
    );
    const failure = await state()
      .addAttachment(item, file)
      .catch((error: Error) => error);
    expect(
      String(failure)
        .replace(/^Error: /, "")
        .split("\n"),
    ).toEqual([
      expect.stringMatching(
        /^The file could not be uploaded \(The connection to .+ broke .+; the server may have applied the change\), so no attachment was added\.$/,
      ),
      detail,
    ]);
    setPlatformFetch(standardFetch);
  });
});

describe("a file Send whose upload the server refuses midway", () => {
  // Large enough to be sent in many pieces, so that the refusal comes while they travel.
  const large = { name: "large.bin", arrayBuffer: async () => new Uint8Array(12 * 1_048_576).fill(7).buffer as ArrayBuffer };
  it.each([
    ["a 413", { answer: "status", status: 413 } as Fault],
    ["a broken connection", { answer: "reset" } as Fault],
  ])("by %s is removed again, with the plain message", async (_fault, what) => {
    fault("POST", "/api/sends/*/file/*", { ...what, early: true });
    await expect(state().saveSend({ ...fileSend, fileName: "large.bin" }, large)).rejects.toThrow(
      /^The file could not be uploaded \(.+\), so no Send was created\.$/,
    );
    await world.settle();
    expect(sendNames()).toEqual([]);
    await state().sync({ silent: true });
    expect(sendNames()).toEqual([]);
  });
});

describe("a file Send whose upload fails", () => {
  it.each(REMOVAL_FAULTS)("and whose removal meets %s names the Send left without its file", async (_fault, what) => {
    fault("POST", "/api/sends/*/file/*", { answer: "status", status: 500 });
    fault("DELETE", "/api/sends/*", what);
    await expect(state().saveSend(fileSend, file)).rejects.toThrow(
      'The file could not be uploaded (Request failed (500)). The Send "Report" remains without its file; delete it from the list.',
    );
    await world.settle();
    expect(sendNames()).toEqual(["Report"]);
  });
});

describe("a first request the server applied but whose answer was lost", () => {
  const LOST: Array<[string, Fault]> = [
    ["a broken connection", { answer: "reset", applied: true }],
    ["a web page with 200", { answer: "html", applied: true }],
    ["a cut-off body", { answer: "truncated", applied: true }],
  ];
  // The announcement, the write, the names the vault lists of its kind, and what the message ends in.
  const table: Array<[string, () => string, () => Promise<unknown>, () => string[], string]> = [
    [
      "an attachment",
      () => `/api/ciphers/${item.id}/attachment/v2`,
      () => state().addAttachment(item, file),
      attachmentNames,
      "so no attachment was added.",
    ],
    ["a file Send", () => "/api/sends/file/v2", () => state().saveSend(fileSend, file), sendNames, "so no Send was created."],
  ];
  const madeName = { "an attachment": "notes.txt", "a file Send": "Report" } as Record<string, string>;
  const ending = (text: string) => new RegExp(`^The file could not be uploaded \\(.+\\), ${text.replace(".", "\\.")}$`);

  it.each(table.flatMap(([kind, ...rest]) => LOST.map(([lost, what]) => [kind, lost, what, ...rest] as const)))(
    "%s announced, answered by %s, is found and removed, and a retry makes the only one",
    async (kind, _lost, what, path, write, listed, told) => {
      fault("POST", path(), what);
      await expect(write()).rejects.toThrow(ending(told));
      await world.settle();
      expect(listed()).toEqual([]);
      await state().sync({ silent: true });
      expect(listed()).toEqual([]);

      await write();
      expect(listed()).toEqual([madeName[kind]]);
    },
  );

  const after: Array<[string, (kind: string) => void, string]> = [
    [
      "whose removal is refused names what is left",
      (kind) =>
        fault("DELETE", kind === "an attachment" ? `/api/ciphers/${item.id}/attachment/*` : "/api/sends/*", {
          answer: "status",
          status: 500,
        }),
      "remains without its file",
    ],
    ["whose sync fails names what may be left", () => fault("GET", "/api/sync", { answer: "status", status: 503 }), "without its file; if"],
  ];
  it.each(table.flatMap(([kind, ...rest]) => after.map(([when, then, told]) => [kind, when, then, told, ...rest] as const)))(
    "%s announced with its answer lost %s",
    async (kind, _when, then, told, path, write, listed) => {
      fault("POST", path(), { answer: "reset", applied: true });
      then(kind);
      await expect(write()).rejects.toThrow(told);
      await world.settle();
      await state().sync({ silent: true });
      expect(listed()).toHaveLength(1);
    },
  );
});

describe("a removal answered by a web page with 200", () => {
  const removals: Array<[string, string, string, () => Promise<unknown>, () => unknown]> = [
    ["moving to the trash", "PUT", "/api/ciphers/*/delete", () => state().deleteCipher(item.id, false), () => state().vault.ciphers],
    ["deleting for good", "DELETE", "/api/ciphers/*", () => state().deleteCipher(item.id, true), () => state().vault.ciphers],
    ["deleting a folder", "DELETE", "/api/folders/*", () => state().deleteFolder(state().vault.folders[0].id), () => state().vault],
    ["deleting a Send", "DELETE", "/api/sends/*", () => state().deleteSend(state().vault.sends[0].id), () => state().vault.sends],
  ];

  it.each(removals)("is not done: %s", async (_write, method, path, write, shown) => {
    await state().saveFolder(null, "Work");
    await state().saveSend({ ...fileSend, type: SendKind.Text, text: "hello", fileName: "" });
    const before = shown();
    fault(method, path, { answer: "html" });
    await expect(write()).rejects.toThrow(UNREADABLE_ANSWER_MESSAGE);
    await world.settle();
    expect(shown()).toEqual(before);
    await state().sync({ silent: true });
    expect(shown()).toEqual(before);
  });
});
