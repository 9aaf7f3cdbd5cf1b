// Module stand-ins shared by the component tests; each test file calls
// vi.mock with these factories.
import { vi } from "vitest";

export const repromptModule = () => ({ ensureReprompt: vi.fn(async () => true), clearRepromptCache: vi.fn() });
export const confirmModule = () => ({ confirmDialog: vi.fn(async () => true) });
export const accountMenuModule = () => ({ AccountMenu: () => null });

/** The API client with no breached password and no website icon, the rest of it real. */
export const quietServerApi = async (original: () => Promise<typeof import("../../server_api")>) => ({
  ...(await original()),
  breachedPasswordCount: vi.fn(async () => 0),
  siteIconUrl: () => null,
});
