// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { getBiometricStatus, retrieveBiometricSecret } from "./biometrics";
import { NO_SAVE_DIALOG_MESSAGE, pickFile, saveFileAs, saveFileThroughHost } from "./files";
import { externalUrl, openExternalUrl } from "./openExternalUrl";
import { FakeHost, installHost } from "./test/fakeHost";

let host: FakeHost;

beforeEach(() => {
  host = new FakeHost();
  installHost(host);
});

describe("openExternalUrl", () => {
  it.each([
    ["example.com/path?q=1", "https://example.com/path?q=1"],
    ["  https://example.com  ", "https://example.com"],
    ["HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"],
    ["mailto:ada@example.com", "mailto:ada@example.com"],
    ["tel:5551234", "tel:5551234"],
    ["example.com:8443/login", "https://example.com:8443/login"],
    ["localhost:8080", "https://localhost:8080"],
    ["ftp://files.example", "ftp://files.example"],
  ])("%s opens as %s", (input, expected) => {
    expect(externalUrl(input)).toBe(expected);
  });

  it("hands the address to the host opener and fails with its refusal", async () => {
    await openExternalUrl("vault.example:8443");
    expect(host.opened).toEqual(["https://vault.example:8443"]);
    await expect(openExternalUrl("ftp://files.example")).rejects.toThrow("Not allowed to open url ftp://files.example");
  });
});

describe("saveFileAs", () => {
  const bytes = new Uint8Array([1, 2, 3]);

  function watchDownloads() {
    const clicks: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    return clicks;
  }

  it("writes to the chosen path", async () => {
    const downloads = watchDownloads();
    expect(await saveFileAs("export.json", bytes)).toBe(true);
    expect(host.written).toEqual([{ path: "/home/tess/export.json", bytes }]);
    expect(downloads).toEqual([]);
  });

  it("cancelled in the dialog gives false and no download", async () => {
    const downloads = watchDownloads();
    host.saveAnswer = null;
    expect(await saveFileAs("export.json", bytes)).toBe(false);
    expect(downloads).toEqual([]);
  });

  it("a failed write to the chosen path is reported, never turned into a download", async () => {
    const downloads = watchDownloads();
    host.writeWorks = false;
    await expect(saveFileAs("export.json", bytes)).rejects.toThrow("Permission denied");
    expect(downloads).toEqual([]);
  });

  it("without the host dialog the page downloads the file", async () => {
    vi.useFakeTimers();
    const downloads = watchDownloads();
    installHost(null);
    expect(await saveFileAs("export.json", bytes, "application/json")).toBe(true);
    expect(downloads).toEqual(["export.json"]);
    expect(document.querySelector("a")).toBeNull();
    vi.useRealTimers();
  });
});

describe("saveFileThroughHost", () => {
  const bytes = new Uint8Array([4, 5]);

  it("writes to the chosen path, gives false on a cancel and reports a failed write", async () => {
    expect(await saveFileThroughHost("vault.json", bytes)).toBe(true);
    expect(host.written).toEqual([{ path: "/home/tess/export.json", bytes }]);
    host.saveAnswer = null;
    expect(await saveFileThroughHost("vault.json", bytes)).toBe(false);
    host.saveAnswer = "/home/tess/export.json";
    host.writeWorks = false;
    await expect(saveFileThroughHost("vault.json", bytes)).rejects.toThrow("Permission denied");
  });

  it.each([
    ["the dialog fails", () => (host.saveWorks = false)],
    ["there is no host", () => installHost(null)],
  ])("fails with a message and never downloads in the page when %s", async (_case, breakIt) => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockClear();
    breakIt();
    await expect(saveFileThroughHost("vault.json", bytes)).rejects.toThrow(NO_SAVE_DIALOG_MESSAGE);
    expect(click).not.toHaveBeenCalled();
  });
});

describe("pickFile", () => {
  it("gives null when the user cancels and removes its element", async () => {
    const picked = pickFile(".json");
    const input = document.querySelector<HTMLInputElement>("input[type=file]")!;
    expect(input.accept).toBe(".json");
    input.dispatchEvent(new Event("cancel"));
    expect(await picked).toBeNull();
    expect(document.querySelector("input")).toBeNull();
  });
});

describe("biometric service", () => {
  it.each([
    [
      { available: true, kind: "polkit" },
      { available: true, kind: "polkit", label: "system authentication" },
    ],
    [
      { available: true, kind: "windowshello" },
      { available: true, kind: "windowshello", label: "Windows Hello" },
    ],
    [
      { available: false, kind: "none" },
      { available: false, kind: "none", label: "biometrics" },
    ],
    ["fails", { available: false, kind: "none", label: "biometrics" }],
  ] as const)("status %j reads as %j", async (answer, expected) => {
    host.biometricAvailable = answer as FakeHost["biometricAvailable"];
    expect(await getBiometricStatus()).toEqual(expected);
  });

  it("retrieving a removed credential gives null without a prompt", async () => {
    expect(await retrieveBiometricSecret("u1")).toBeNull();
    expect(host.retrievePrompts).toBe(0);
  });
});
