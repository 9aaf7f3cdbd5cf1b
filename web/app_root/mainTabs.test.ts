import { describe, expect, it } from "vitest";
import { isRootTabPath, isTabActive, MAIN_TABS } from "./mainTabs";

describe("main tabs", () => {
  it.each([
    ["/vault", true],
    ["/vault/", true],
    ["/send", true],
    ["/generator", true],
    ["/settings", true],
    ["/vault/abc", false],
    ["/settings/folders", false],
    ["/Vault", false],
    ["/vault//", false],
  ])("root tab path %s: %s", (path, root) => {
    expect(isRootTabPath(path)).toBe(root);
  });

  it.each([
    ["/vault", "Vault"],
    ["/vault/123/edit", "Vault"],
    ["/VAULT/new", "Vault"],
    ["/settings/folders", "Settings"],
    ["/send/new", "Send"],
    ["/sends", undefined],
  ])("on %s the active tab is %s", (path, label) => {
    expect(MAIN_TABS.find((tab) => isTabActive(tab, path))?.label).toBe(label);
  });
});
