// A zone with a half-hour offset and summer time, so local and UTC differ in
// both hours and minutes.
process.env.TZ = "America/St_Johns";

import { afterEach, describe, expect, it, vi } from "vitest";
import { daysFromNow, fromLocalDateTime, SEND_DELETION_PRESETS, SEND_EXPIRATION_PRESETS, toLocalDateTime } from "./sendDates";
import { MAX_SEND_FILE_BYTES, newSendDraft, readMaxAccessCount, type SendDraft, sendKindOfQuery, sendToSave } from "./sendDraft";
import { sendStatus } from "./sendStatus";

const NOW = Date.parse("2026-03-07T10:15:00.000Z");
const DAY = 86_400_000;
const iso = (ms: number) => new Date(ms).toISOString();

afterEach(() => vi.useRealTimers());

describe("sendStatus", () => {
  const send = (patch: Partial<Parameters<typeof sendStatus>[0]> = {}) => ({
    disabled: false,
    deletionDate: iso(NOW + DAY),
    expirationDate: null,
    maxAccessCount: null,
    accessCount: 0,
    ...patch,
  });
  it.each([
    ["an active Send", send(), null],
    ["disabled and past deletion", send({ disabled: true, deletionDate: iso(NOW - 1) }), ["Disabled", "danger"]],
    ["past deletion and expired", send({ deletionDate: iso(NOW - 1), expirationDate: iso(NOW - 1) }), ["Pending deletion", "danger"]],
    ["expired and at its access limit", send({ expirationDate: iso(NOW - 1), maxAccessCount: 1, accessCount: 1 }), ["Expired", "warning"]],
    ["expiring later", send({ expirationDate: iso(NOW + 1) }), null],
    ["3 of 3 accesses", send({ maxAccessCount: 3, accessCount: 3 }), ["Max access count reached", "warning"]],
    ["2 of 3 accesses", send({ maxAccessCount: 3, accessCount: 2 }), null],
    ["no limit and many accesses", send({ accessCount: 1000 }), null],
  ])("%s", (_case, fields, expected) => {
    const status = sendStatus(fields, NOW);
    expect(status && [status.label, status.tone]).toEqual(expected);
  });
});

describe("presets and dates", () => {
  it("lists the deletion and expiration presets", () => {
    expect(SEND_DELETION_PRESETS.map(([value]) => value)).toEqual(["1", "2", "3", "7", "14", "30"]);
    expect(SEND_EXPIRATION_PRESETS.map(([, label]) => label)).toEqual(["Never", "1 day", "2 days", "3 days", "7 days"]);
  });

  it("counts days from the clock in UTC, whatever the zone", () => {
    vi.useFakeTimers({ now: NOW });
    expect(daysFromNow(7)).toBe("2026-03-14T10:15:00.000Z");
    // Summer time starts in between; a day stays 24 hours.
    expect(daysFromNow(30)).toBe("2026-04-06T10:15:00.000Z");
  });

  it("shows an ISO time in local wall-clock time and reads a typed one back as UTC", () => {
    expect(toLocalDateTime("2026-03-07T10:15:00.000Z")).toBe("2026-03-07T06:45");
    expect(toLocalDateTime("2026-07-01T02:00:00.000Z")).toBe("2026-06-30T23:30");
    expect(fromLocalDateTime("2026-06-30T23:30")).toBe("2026-07-01T02:00:00.000Z");
    expect(toLocalDateTime(null)).toBe("");
    expect(fromLocalDateTime("")).toBeNull();
  });

  it.each([
    ["0", 1],
    ["-3", 1],
    ["4", 4],
    ["", null],
  ])("reads the access count %j as %j", (typed, count) => {
    expect(readMaxAccessCount(typed)).toBe(count);
  });

  it.each([
    [null, 0],
    ["0", 0],
    ["1", 1],
    ["7", 0],
  ])("a /send/new type of %j makes kind %d", (query, kind) => {
    expect(sendKindOfQuery(query)).toBe(kind);
  });
});

describe("sendToSave", () => {
  const text = (patch: Partial<SendDraft> = {}): SendDraft => ({ ...newSendDraft(0, NOW), name: "Note", text: "hello", ...patch });
  const file = (size: number) => ({ name: "big.bin", size, arrayBuffer: async () => new ArrayBuffer(0) });
  const fresh = { deletion: "7", expiration: "" };

  it("leaves a new Send untouched to 7 days, no expiry, no limit, no password, active, e-mail shown", () => {
    const result = sendToSave(text(), fresh, null, NOW);
    expect(result).toEqual({
      send: expect.objectContaining({
        deletionDate: iso(NOW + 7 * DAY),
        expirationDate: null,
        maxAccessCount: null,
        password: "",
        disabled: false,
        hideEmail: false,
      }),
    });
  });

  it("keeps both dates of an existing Send exactly when they were not touched", () => {
    const draft = text({ id: "s1", deletionDate: "2026-03-20T01:02:03.456789Z", expirationDate: "2026-03-10T00:00:00.000001Z" });
    const result = sendToSave(draft, { deletion: "custom", expiration: "custom" }, null, NOW);
    expect(result).toMatchObject({ send: { deletionDate: "2026-03-20T01:02:03.456789Z", expirationDate: "2026-03-10T00:00:00.000001Z" } });
  });

  it("counts a picked preset from the moment of saving", () => {
    const draft = text({ id: "s1", deletionDate: "2026-03-20T01:02:03.456789Z", expirationDate: "2026-03-10T00:00:00.000Z" });
    const result = sendToSave(draft, { deletion: "30", expiration: "" }, null, NOW + 5_000);
    expect(result).toMatchObject({ send: { deletionDate: iso(NOW + 5_000 + 30 * DAY), expirationDate: null } });
  });

  it.each([
    ["a blank name", text({ name: "   " }), null, "Name is required."],
    ["a new text Send without text", text({ text: "" }), null, "Text is required."],
    ["a new file Send without a file", text({ type: 1 }), null, "You must select a file."],
    ["one byte over the limit", text({ type: 1 }), file(MAX_SEND_FILE_BYTES + 1), "Maximum file size is 500 MB."],
  ])("refuses %s", (_case, draft, chosen, message) => {
    expect(sendToSave(draft, fresh, chosen, NOW)).toEqual({ error: message });
  });

  it("accepts a file of exactly 524,288,000 bytes and text of spaces, and trims the name", () => {
    const result = sendToSave(text({ type: 1, name: " Big " }), fresh, file(524_288_000), NOW);
    expect(result).toMatchObject({ send: { name: "Big", fileName: "big.bin" } });
    expect(sendToSave(text({ text: "  " }), fresh, null, NOW)).toHaveProperty("send");
  });
});
