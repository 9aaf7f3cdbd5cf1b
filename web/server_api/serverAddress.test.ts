import { beforeEach, describe, expect, it } from "vitest";
import { setClientStorage } from "./clientStorage";
import { clientHeaders, getDeviceInfo, resetDeviceInfoForTests } from "./deviceInfo";
import {
  apiBaseUrl,
  getServerUrl,
  hasBuiltInServerUrl,
  normalizeServerUrl,
  serverUrlProblem,
  setServerUrl,
  travelsUnencrypted,
} from "./serverUrl";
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

const SPACES = "A server address has no spaces.";
const SCHEME = "Only http:// and https:// addresses can be used.";
const NOT_AN_ADDRESS = "This is not a server address. Enter one like https://vault.example.com.";
const CREDENTIALS = "A server address has no user name or password.";
const QUERY = "A server address has no query (?) or fragment (#).";

describe("the server address rule", () => {
  it.each([
    ["https://vault.example.com", null],
    ["  vault.example.com///  ", null],
    ["HTTP://Vault.Example.com/", null],
    ["http://127.0.0.1:8080", null],
    ["localhost:8080", null],
    ["vault.example.com:8443/base/", null],
    ["https://[::1]:8443", null],
    ["http://192.168.1.20/vault", null],
    ["https://bücher.example", null],
    ["ftp://x.example", SCHEME],
    ["file:///etc/passwd", SCHEME],
    ["mailto:admin@example.com", SCHEME],
    ["javascript:alert(1)", SCHEME],
    ["https://exa mple.com", SPACES],
    ["https://example.com/a b", SPACES],
    ["https://", NOT_AN_ADDRESS],
    ["http:/x.example", NOT_AN_ADDRESS],
    ["https:///x.example", NOT_AN_ADDRESS],
    ["/vault", NOT_AN_ADDRESS],
    ["https://vault.example.com\\evil.example", NOT_AN_ADDRESS],
    ["https://vault.example.com:99999", NOT_AN_ADDRESS],
    ["https://vault.example.com:port", NOT_AN_ADDRESS],
    ["https://[::1", NOT_AN_ADDRESS],
    ["https://exa<mple.com", NOT_AN_ADDRESS],
    ["", NOT_AN_ADDRESS],
    ["https://user:secret@vault.example.com", CREDENTIALS],
    ["admin@vault.example.com", CREDENTIALS],
    ["https://vault.example.com/?next=1", QUERY],
    ["https://vault.example.com/#/vault", QUERY],
  ])("%j: %j", (typed, problem) => {
    expect(serverUrlProblem(typed)).toBe(problem);
  });

  it("stores no address that it refuses", () => {
    const storage = new MemoryStorage();
    setClientStorage(storage);
    expect(() => setServerUrl("ftp://x.example")).toThrow(SCHEME);
    expect(storage.getItem("qk.serverUrl")).toBeNull();
  });

  it.each([
    ["http://vault.example.com", true],
    ["HTTP://192.168.1.20:8080", true],
    ["http://[::2]", true],
    ["http://localhost.example.com", true],
    ["http://128.0.0.1", true],
    ["http://127.0.0.1:8087", false],
    ["http://127.45.6.7", false],
    ["http://localhost:8080/base", false],
    ["http://LOCALHOST", false],
    ["http://[::1]:8080", false],
    ["https://vault.example.com", false],
    ["", false],
  ])("%j travels unencrypted: %s", (address, unencrypted) => {
    expect(travelsUnencrypted(address)).toBe(unencrypted);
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
