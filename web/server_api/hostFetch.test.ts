import { afterEach, describe, expect, it, vi } from "vitest";
import { platformFetch } from "./platformFetch";

const hostCalls: Array<[string, unknown]> = [];
vi.mock("../host_bindings/http", () => ({
  fetch: async (url: string, init: unknown) => {
    hostCalls.push([url, init]);
    return { status: 204, ok: true, text: async () => "", bytes: async () => new Uint8Array() };
  },
}));

describe("platformFetch inside the host", () => {
  afterEach(() => {
    delete (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__;
  });

  it("goes through the host's HTTP binding, not the page's own fetch", async () => {
    (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__ = {};
    const pageFetch = vi.spyOn(globalThis, "fetch");
    const request = { method: "POST", headers: { Accept: "application/json" }, body: "{}" };
    const response = await platformFetch("https://vault.example.com/api/x", request);
    expect(response.status).toBe(204);
    expect(hostCalls).toEqual([["https://vault.example.com/api/x", request]]);
    expect(pageFetch).not.toHaveBeenCalled();
  });
});
