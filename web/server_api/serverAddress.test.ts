import { beforeEach, describe, expect, it } from "vitest";
import { setClientStorage } from "./clientStorage";
import { clientHeaders, getDeviceInfo, resetDeviceInfoForTests } from "./deviceInfo";
import { apiBaseUrl, getServerUrl, hasBuiltInServerUrl, normalizeServerUrl, setServerUrl } from "./serverUrl";
import { MemoryStorage } from "./test/harness";

describe("normalizeServerUrl", () => {
  it.each([
    ["  vault.example.com///  ", "https://vault.example.com"],
    ["HTTP://Vault.Example.com/", "HTTP://Vault.Example.com"],
    ["http://127.0.0.1:8080", "http://127.0.0.1:8080"],
    ["Https://vault.example.com/base/", "Https://vault.example.com/base"],
    ["", ""],
    ["   ", ""],
    ["///", ""],
  ])("%j becomes %j", (typed, stored) => {
    expect(normalizeServerUrl(typed)).toBe(stored);
  });
});

describe("server address without a built-in one", () => {
  let storage: MemoryStorage;
  beforeEach(() => {
    storage = new MemoryStorage();
    setClientStorage(storage);
  });

  it("stores the normalised address and sends every request there", () => {
    expect(hasBuiltInServerUrl()).toBe(false);
    expect(getServerUrl()).toBe("");
    setServerUrl(" vault.example.com/ ");
    expect(storage.getItem("qk.serverUrl")).toBe("https://vault.example.com");
    expect(apiBaseUrl()).toBe("https://vault.example.com");
  });

  it("gives an empty address when storage cannot be read", () => {
    setClientStorage({
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
      removeItem: () => {},
    });
    expect(getServerUrl()).toBe("");
  });
});

describe("device identity", () => {
  let storage: MemoryStorage;
  beforeEach(() => {
    storage = new MemoryStorage();
    setClientStorage(storage);
    resetDeviceInfoForTests();
  });

  it("presents itself as a browser outside the host", async () => {
    const device = await getDeviceInfo();
    expect(device).toEqual({ type: 9, clientName: "web", name: "chrome", identifier: storage.getItem("qk.deviceId") });
    expect(device.identifier).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(Object.entries(await clientHeaders())).toEqual([
      ["Bitwarden-Client-Name", "web"],
      ["Bitwarden-Client-Version", "2025.9.0"],
      ["Device-Type", "9"],
    ]);
  });

  it("makes the identifier once, even for racing first calls, and keeps it across restarts", async () => {
    const [a, b] = await Promise.all([getDeviceInfo(), getDeviceInfo()]);
    expect(a.identifier).toBe(b.identifier);
    expect(storage.writes.filter(([key]) => key === "qk.deviceId")).toHaveLength(1);
    resetDeviceInfoForTests();
    expect((await getDeviceInfo()).identifier).toBe(a.identifier);
  });
});
