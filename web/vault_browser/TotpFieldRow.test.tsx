// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const pending = vi.hoisted(() => ({ settle: null as ((code: unknown) => void) | null }));
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../vault_items/totp", async (original) => ({
  ...(await original<typeof import("../vault_items/totp")>()),
  computeTotp: () => new Promise((settle) => (pending.settle = settle)),
}));

import { TotpFieldRow } from "./TotpFieldRow";

afterEach(cleanup);

describe("the one-time-code field", () => {
  it("says nothing about the key until it has been tried, then that it is invalid", async () => {
    render(<TotpFieldRow text="not a key" />);
    expect(screen.getByText("Verification code (TOTP)")).toBeTruthy();
    expect(screen.queryByText("Invalid authenticator key")).toBeNull();
    await act(async () => pending.settle!(null));
    expect(screen.getByText("Invalid authenticator key")).toBeTruthy();
  });
});
