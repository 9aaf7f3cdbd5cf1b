import { describe, expect, it, vi } from "vitest";
import { setClientStorage } from "./clientStorage";
import { apiBaseUrl, getServerUrl, hasBuiltInServerUrl, setServerUrl } from "./serverUrl";
import { MemoryStorage } from "./test/harness";

vi.mock("./appInfo", async (original) => ({
  ...(await original<typeof import("./appInfo")>()),
  DEFAULT_SERVER_URL: "https://vault.example.com",
}));

describe("a build with its own server", () => {
  it("stores the user's choice but always uses the built-in address", () => {
    const storage = new MemoryStorage();
    setClientStorage(storage);
    setServerUrl("other.example.org");
    expect(storage.getItem("qk.serverUrl")).toBe("https://other.example.org");
    expect(hasBuiltInServerUrl()).toBe(true);
    expect(getServerUrl()).toBe("https://vault.example.com");
    expect(apiBaseUrl()).toBe("https://vault.example.com");
  });
});
