import { expect, it, vi } from "vitest";
import { hostBinding } from "./hostCommands";

const loads = vi.hoisted(() => ({ failing: 1 }));
vi.mock("./os", () => {
  if (loads.failing-- > 0) throw new Error("the binding's script did not load");
  return { platform: () => "linux" };
});

it("loads a binding again on the next call after its load failed, and keeps it once loaded", async () => {
  await expect(hostBinding("os")).rejects.toThrow();
  const os = await hostBinding("os");
  expect(os.platform()).toBe("linux");
  expect(await hostBinding("os")).toBe(os);
});
