import { beforeEach, describe, expect, it, vi } from "vitest";
import { setClientStorage } from "./clientStorage";
import { clientHeaders, getDeviceInfo, resetDeviceInfoForTests } from "./deviceInfo";
import { hostPlatformName } from "./host";
import { MemoryStorage } from "./test/harness";

vi.mock("./host", () => ({ hasHost: () => true, hostPlatformName: vi.fn() }));

describe("device identity inside the host", () => {
  beforeEach(() => {
    setClientStorage(new MemoryStorage());
    resetDeviceInfoForTests();
  });

  it.each([
    ["linux", { type: 8, clientName: "desktop", name: "linux" }],
    ["windows", { type: 6, clientName: "desktop", name: "windows" }],
    ["freebsd", { type: 9, clientName: "web", name: "chrome" }],
  ])("on %s", async (platform, expected) => {
    vi.mocked(hostPlatformName).mockResolvedValue(platform);
    expect(await getDeviceInfo()).toMatchObject(expected);
  });

  it("falls back to a browser when the facts cannot be read", async () => {
    vi.mocked(hostPlatformName).mockRejectedValue(new Error("no os service"));
    expect(await getDeviceInfo()).toMatchObject({ type: 9, clientName: "web", name: "chrome" });
  });

  it("sends the Linux desktop identity on every request", async () => {
    vi.mocked(hostPlatformName).mockResolvedValue("linux");
    expect(await clientHeaders()).toMatchObject({ "Bitwarden-Client-Name": "desktop", "Device-Type": "8" });
  });
});
