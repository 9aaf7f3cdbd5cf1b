// The layer check itself: imports that must be refused at any depth, and the
// ones beside them that must stay allowed, linted as if they stood in the tree.
import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const web = fileURLToPath(new URL("..", import.meta.url));
const eslint = new ESLint({ cwd: web });
const LAYER_RULES = new Set(["no-restricted-imports", "no-restricted-syntax", "@typescript-eslint/no-restricted-imports"]);

async function refusals(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${web}/${file}` });
  const fatal = result.messages.filter((message) => message.fatal);
  expect(fatal).toEqual([]);
  return result.messages.filter((message) => LAYER_RULES.has(message.ruleId ?? "")).map((message) => message.message);
}

const imports = (source: string) => `import { x } from "${source}";\nexport const y = x;\n`;

describe("layer rules", () => {
  it.each([
    ["vault_crypto/fixture.ts", imports("../app_state")],
    ["vault_crypto/deep/fixture.ts", imports("../../app_state")],
    ["vault_crypto/deep/deeper/fixture.ts", imports("../../../app_state/sessionSlice")],
    ["vault_crypto/fixture.ts", `import type { AppState } from "../app_state";\nexport type S = AppState;\n`],
    ["vault_crypto/fixture.ts", `export * from "../ui_foundation/Button";\n`],
    ["vault_crypto/fixture.ts", `export const load = () => import("../../app_state");\n`],
    ["vault_crypto/fixture.ts", imports("../server_api")],
    ["vault_crypto/fixture.ts", imports("../account_flows/logIn")],
    ["vault_crypto/fixture.ts", imports("react")],
    ["vault_crypto/fixture.ts", imports("react-dom/client")],
    ["vault_crypto/account/fixture.ts", imports("../../app_state")],
    ["host_bindings/fixture.ts", imports("../vault_crypto")],
    ["host_bindings/fixture.ts", imports("../server_api/apiRequest")],
    ["server_api/fixture.ts", imports("../app_state")],
    ["server_api/test/fixture.ts", imports("../../app_state")],
    ["vault_crypto/account/fixture.ts", imports("../../server_api")],
    ["server_api/fixture.ts", imports("../vault_browser")],
    ["server_api/fixture.ts", imports("react")],
    ["account_flows/fixture.ts", imports("../app_state")],
    ["account_flows/fixture.ts", imports("../ui_foundation/Button")],
    ["account_flows/fixture.ts", imports("react")],
    ["app_state/fixture.ts", imports("../ui_foundation/Button")],
    ["app_state/fixture.ts", imports("../vault_browser")],
    ["app_state/fixture.ts", imports("../item_editor/generator/generatorRules")],
    ["ui_foundation/Fixture.tsx", imports("../app_root/App")],
    ["ui_foundation/test/fixture.ts", imports("../../app_root/AppRoutes")],
    ["ui_foundation/Fixture.tsx", imports("../vault_browser")],
    ["vault_browser/Fixture.tsx", imports("../app_root/sectionScreens")],
    ["vault_browser/Fixture.tsx", imports("../auth_screens/LoginScreen")],
    ["vault_browser/Fixture.tsx", imports("../item_editor/generator/generatorRules")],
    ["settings_screens/health/Fixture.tsx", imports("../../app_root")],
    ["settings_screens/health/Fixture.tsx", imports("../../vault_browser/ItemViewScreen")],
    ["generators/fixture.ts", imports("../app_state")],
    ["generators/fixture.ts", imports("../server_api")],
    ["generators/fixture.ts", imports("react")],
    ["bytes/fixture.ts", imports("../host_bindings/core")],
    ["bytes/fixture.ts", imports("../vault_crypto")],
    ["host_bindings/fixture.ts", imports("../vault_sync")],
    ["vault_crypto/fixture.ts", imports("../vault_sync/workerPool")],
    ["workers/fixture.ts", imports("../vault_crypto")],
    ["workers/fixture.ts", imports("react")],
    ["workers/fixture.ts", imports("../bytes/reasonOf")],
    ["bytes/fixture.ts", imports("../workers")],
    ["host_bindings/fixture.ts", imports("../workers")],
    ["vault_crypto/fixture.ts", imports("../generators")],
    ["server_api/fixture.ts", imports("../vault_sync")],
    ["account_flows/fixture.ts", imports("../vault_sync/openSyncBody")],
    ["vault_sync/fixture.ts", imports("../app_state")],
    ["vault_sync/fixture.ts", imports("../account_flows")],
    ["vault_sync/fixture.ts", imports("react")],
    ["vault_browser/Fixture.tsx", imports("zustand")],
    ["app_state/fixture.ts", imports("zustand/vanilla")],
    ["vault_browser/Fixture.tsx", imports("lucide-react")],
    ["ui_foundation/icons.ts", imports("zustand")],
    // A test's stand-in store comes from the one factory.
    ["vault_browser/test/fixture.ts", imports("zustand/vanilla")],
    ["app_state/fixture.test.ts", imports("zustand/vanilla")],
    ["bench/fixture.ts", imports("lucide-react")],
    // Writes and server reads go through the store's actions, at any depth.
    ["settings_screens/Fixture.tsx", imports("../account_flows")],
    ["settings_screens/organizations/Fixture.tsx", imports("../../account_flows/masterPassword")],
    ["settings_screens/Fixture.tsx", `import { apiDeleteAccount } from "../server_api";\nexport const y = apiDeleteAccount;\n`],
    [
      "settings_screens/organizations/Fixture.tsx",
      `import { apiGetMembers as members } from "../../server_api";\nexport const y = members;\n`,
    ],
    ["vault_browser/Fixture.tsx", `import { breachedPasswordCount } from "../server_api";\nexport const y = breachedPasswordCount;\n`],
    ["vault_browser/Fixture.tsx", `import * as api from "../server_api";\nexport const y = api;\n`],
    ["vault_browser/Fixture.tsx", `export { apiSyncBody } from "../server_api";\n`],
    ["vault_browser/Fixture.tsx", `export const load = () => import("../server_api");\n`],
    [
      "auth_screens/Fixture.tsx",
      `import { apiRegister, type RegisterBody } from "../server_api";\nexport const y: RegisterBody = apiRegister;\n`,
    ],
    ["ui_foundation/Fixture.tsx", imports("../account_flows")],
    ["ui_foundation/Fixture.tsx", `import { apiSyncBody } from "../server_api/accountEndpoints";\nexport const y = apiSyncBody;\n`],
    ["app_root/Fixture.tsx", imports("../account_flows")],
    ["app_root/Fixture.tsx", `import { apiConfig } from "../server_api";\nexport const y = apiConfig;\n`],
    // The keys stay in the store: above it, what runs under it is reached for its types only.
    ["import_export/Fixture.tsx", `import { encryptNewItems } from "../vault_sync";\nexport const y = encryptNewItems;\n`],
    ["vault_browser/Fixture.tsx", imports("../vault_sync/syncCache")],
    ["vault_browser/Fixture.tsx", `export { openSyncBody } from "../vault_sync";\n`],
    ["import_export/Fixture.tsx", `export const load = () => import("../vault_sync");\n`],
    ["ui_foundation/Fixture.tsx", imports("../host_bindings/clipboard")],
    ["app_root/Fixture.tsx", imports("../host_bindings")],
    ["settings_screens/organizations/Fixture.tsx", imports("../../host_bindings/hostCommands")],
    ["auth_screens/Fixture.tsx", `import { MAX_ACCOUNTS } from "../app_state/accountLimit";\nexport const y = MAX_ACCOUNTS;\n`],
    ["ui_foundation/Fixture.tsx", imports("../app_state/sessionSlice")],
    ["app_root/Fixture.tsx", imports("../app_state/appStore")],
    ["import_export/Fixture.tsx", `import { parseImportFile } from "../vault_transfer";\nexport const y = parseImportFile;\n`],
    [
      "import_export/Fixture.tsx",
      `import { IMPORT_FORMATS, runImport } from "../vault_transfer";\nexport const y = [IMPORT_FORMATS, runImport];\n`,
    ],
    ["settings_screens/Fixture.tsx", imports("../vault_transfer/exportDocuments")],
    ["vault_transfer/fixture.ts", imports("../app_state")],
    ["vault_transfer/fixture.ts", imports("../vault_sync")],
    ["vault_transfer/fixture.ts", imports("../account_flows")],
    ["vault_transfer/fixture.ts", imports("react")],
    ["vault_sync/fixture.ts", imports("../vault_transfer")],
    ["account_flows/fixture.ts", imports("../vault_transfer/runImport")],
    ["server_api/fixture.ts", imports("../vault_transfer")],
    ["vault_crypto/fixture.ts", imports("../vault_transfer")],
    // Another folder is reached through its face, for types too, at any depth and by every form of import.
    ["vault_crypto/fixture.ts", imports("../bytes/encoding")],
    ["host_bindings/fixture.ts", imports("../bytes/encoding")],
    ["vault_crypto/fixture.ts", imports("../host_bindings/os")],
    ["account_flows/fixture.ts", imports("../host_bindings/http")],
    ["app_root/Fixture.tsx", imports("../vault_browser/VaultScreen")],
    ["app_root/Fixture.tsx", imports("../ui_foundation/Button")],
    ["vault_browser/Fixture.tsx", imports("../ui_foundation/Button")],
    ["app_root/Fixture.tsx", `import { type CachedSync } from "../vault_sync/syncCache";\nexport type C = CachedSync;\n`],
    ["ui_foundation/Fixture.tsx", `import type { HostResponse } from "../host_bindings/http";\nexport type R = HostResponse;\n`],
    ["auth_screens/Fixture.tsx", `import type { AccountRecord } from "../app_state/types";\nexport type A = AccountRecord;\n`],
    ["app_state/fixture.ts", imports("../vault_sync/syncCache")],
    ["app_state/fixture.ts", `import type { CachedSync } from "../vault_sync/syncCache";\nexport type C = CachedSync;\n`],
    ["vault_sync/fixture.ts", imports("../server_api/syncData")],
    ["server_api/fixture.ts", `export { hasHost } from "../host_bindings/core";\n`],
    ["server_api/fixture.ts", `export const load = () => import("../host_bindings/http");\n`],
    ["vault_browser/deep/Fixture.tsx", imports("../../ui_foundation/icons")],
    ["vault_crypto/fixture.ts", imports("../workers/workerThread")],
    ["settings_screens/Fixture.tsx", imports("../vault_browser/vaultUrl")],
    ["app_root/Fixture.tsx", imports("../settings_screens/health/VaultHealthScreen")],
    ["settings_screens/organizations/Fixture.tsx", imports("../../app_state/organizationsSlice")],
    ["vault_browser/Fixture.tsx", imports("../vault_items/vaultUrl")],
    // No screen folder imports another, by any form of import, its tests and test helpers neither: no circle can form between them.
    ["vault_browser/Fixture.tsx", imports("../auth_screens")],
    ["item_editor/Fixture.tsx", imports("../vault_browser")],
    ["settings_screens/health/Fixture.tsx", imports("../../vault_browser")],
    ["settings_screens/Fixture.tsx", `export { SendListScreen } from "../send_screens";\n`],
    ["import_export/Fixture.tsx", `export const load = () => import("../settings_screens/health");\n`],
    ["vault_browser/Fixture.test.tsx", imports("../item_editor")],
    ["vault_browser/Fixture.test.tsx", imports("../item_editor/ItemEditScreen")],
    ["item_editor/test/fixture.ts", imports("../../vault_browser/VaultScreen")],
    ["send_screens/Fixture.test.tsx", imports("../import_export/test/fixture")],
    // The screens' shared parts stand below every screen and above the kit.
    ["vault_items/Fixture.tsx", imports("../vault_browser")],
    ["vault_items/Fixture.tsx", imports("../settings_screens/health")],
    ["vault_items/test/fixture.ts", imports("../../item_editor/test/itemStore")],
    ["vault_items/Fixture.tsx", imports("../app_root")],
    ["vault_items/Fixture.tsx", imports("../account_flows")],
    ["vault_items/Fixture.tsx", imports("../ui_foundation/Button")],
    ["ui_foundation/Fixture.tsx", imports("../vault_items")],
    ["ui_foundation/test/fixture.ts", imports("../../vault_items/test/fixtureVault")],
    ["app_state/fixture.ts", imports("../vault_items")],
  ])("%s refuses %j", async (file, code) => {
    expect(await refusals(file, code)).not.toEqual([]);
  });

  it.each([
    ["workers/fixture.ts", imports("../bytes")],
    ["vault_crypto/fixture.ts", imports("../workers")],
    ["vault_sync/fixture.ts", imports("../workers")],
    ["import_export/fixture.ts", imports("../workers")],
    ["server_api/test/fixture.ts", imports("../../account_flows")],
    ["server_api/fixture.ts", imports("../vault_crypto")],
    ["account_flows/fixture.ts", imports("../vault_crypto")],
    ["account_flows/fixture.ts", imports("../server_api")],
    ["app_state/fixture.ts", imports("../account_flows")],
    ["app_state/fixture.ts", imports("../generators")],
    ["app_state/fixture.ts", imports("../vault_sync")],
    ["vault_sync/fixture.ts", imports("../server_api")],
    ["vault_sync/fixture.ts", imports("../vault_crypto")],
    ["vault_sync/test/fixture.ts", imports("../../app_state/test/harness")],
    ["server_api/test/fixture.ts", imports("../../vault_sync/test/decryptedVault")],
    ["app_state/fixture.ts", imports("react")],
    ["ui_foundation/Fixture.tsx", imports("../app_state")],
    ["vault_browser/Fixture.tsx", imports("../generators")],
    ["settings_screens/health/Fixture.tsx", imports("../healthReports")],
    ["app_state/createAppStore.ts", imports("zustand/vanilla")],
    ["ui_foundation/useAppState.ts", imports("zustand")],
    ["app_state/test/standInStore.ts", imports("zustand/vanilla")],
    ["ui_foundation/icons.ts", imports("lucide-react")],
    // Types, and the client's constants, errors and enumerations, stay shared.
    ["settings_screens/Fixture.tsx", `import type { ServerMember } from "../server_api";\nexport type M = ServerMember;\n`],
    ["settings_screens/Fixture.tsx", `import { type ServerMember } from "../server_api";\nexport type M = ServerMember;\n`],
    ["auth_screens/Fixture.tsx", `import type { LoginResult } from "../account_flows";\nexport type T = LoginResult;\n`],
    [
      "auth_screens/Fixture.tsx",
      `import { APP_NAME, getServerUrl, TwoStepRequiredError } from "../server_api";\nexport const y = [APP_NAME, getServerUrl, TwoStepRequiredError];\n`,
    ],
    ["settings_screens/organizations/Fixture.tsx", `import { MemberRole } from "../../server_api";\nexport const y = MemberRole;\n`],
    ["ui_foundation/Fixture.tsx", `import type { AccountTokens } from "../server_api";\nexport type T = AccountTokens;\n`],
    // The screens' tests may drive the client and the flows under the store.
    [
      "settings_screens/organizations/fixture.test.ts",
      `import { apiGetMembers } from "../../server_api";\nexport const y = apiGetMembers;\n`,
    ],
    ["settings_screens/fixture.test.tsx", imports("../account_flows")],
    ["send_screens/test/fixture.ts", `import { setPlatformFetch } from "../../server_api";\nexport const y = setPlatformFetch;\n`],
    ["app_state/fixture.ts", `import { apiDeleteAccount } from "../server_api";\nexport const y = apiDeleteAccount;\n`],
    // Above the store: its index, and the types of what runs under it.
    ["import_export/Fixture.tsx", `import { appStore, MAX_ACCOUNTS } from "../app_state";\nexport const y = [appStore, MAX_ACCOUNTS];\n`],
    ["vault_browser/Fixture.tsx", `import type { SyncChange } from "../vault_sync";\nexport type C = SyncChange;\n`],
    [
      "import_export/Fixture.tsx",
      `import { FilePasswordRequiredError, IMPORT_FORMATS, type ImportProgress } from "../vault_transfer";\n` +
        `export const y = [FilePasswordRequiredError, IMPORT_FORMATS];\nexport type P = ImportProgress;\n`,
    ],
    ["vault_browser/test/fixture.ts", imports("../../app_state/accountSecuritySlice")],
    ["import_export/Fixture.test.tsx", imports("../vault_sync")],
    ["app_state/fixture.ts", imports("../vault_transfer")],
    ["vault_transfer/fixture.ts", imports("../vault_crypto")],
    ["vault_transfer/fixture.ts", imports("../server_api")],
    ["vault_transfer/fixture.test.ts", imports("../vault_sync")],
    // Through the face, and a folder's own entries beside it.
    ["vault_crypto/fixture.ts", imports("../bytes")],
    ["host_bindings/fixture.ts", imports("../bytes")],
    ["vault_crypto/fixture.ts", imports("../host_bindings")],
    ["account_flows/fixture.ts", imports("../host_bindings")],
    ["app_root/Fixture.tsx", imports("../vault_browser")],
    ["app_root/Fixture.tsx", imports("../ui_foundation")],
    ["vault_browser/deep/Fixture.tsx", imports("../../ui_foundation")],
    ["app_root/Fixture.tsx", `import { type CachedSync } from "../vault_sync";\nexport type C = CachedSync;\n`],
    ["ui_foundation/Fixture.tsx", `import type { TransportFailureKind } from "../host_bindings";\nexport type K = TransportFailureKind;\n`],
    ["auth_screens/Fixture.tsx", `import type { AppState } from "../app_state";\nexport type A = AppState;\n`],
    ["app_root/Fixture.tsx", `export const load = () => import("../settings_screens/health");\n`],
    ["vault_sync/fixture.ts", imports("../workers/node")],
    ["settings_screens/organizations/Fixture.tsx", imports("../health")],
    // Tests may take another folder's inner files and test helpers; the benchmarks measure them.
    ["vault_crypto/fixture.test.ts", imports("../bytes/encoding")],
    ["vault_browser/Fixture.test.tsx", imports("../ui_foundation/confirmDialog")],
    ["app_state/test/fixture.ts", imports("../../vault_sync/syncCache")],
    ["bench/fixture.ts", imports("../vault_sync/syncCache")],
    // The screens reach their shared parts through its index, their tests its fixtures too; the root's tests run screens together.
    ["item_editor/Fixture.tsx", imports("../vault_items")],
    ["settings_screens/health/Fixture.tsx", imports("../../vault_items")],
    ["vault_browser/Fixture.test.tsx", imports("../vault_items/test/fixtureVault")],
    ["vault_items/Fixture.tsx", imports("../ui_foundation")],
    ["vault_items/Fixture.tsx", imports("../app_state")],
    ["vault_items/Fixture.tsx", imports("../vault_crypto")],
    ["app_root/Fixture.tsx", imports("../vault_items")],
    ["app_root/fixture.test.tsx", imports("../item_editor/test/itemStore")],
    ["app_root/fixture.test.tsx", imports("../vault_browser/ItemViewScreen")],
  ])("%s allows %j", async (file, code) => {
    expect(await refusals(file, code)).toEqual([]);
  });

  it("names the layer rule that refused", async () => {
    const [message] = await refusals("vault_crypto/deep/fixture.ts", imports("../../app_state"));
    expect(message).toContain("vault_crypto is pure crypto");
  });

  it("names the face a file went past", async () => {
    const [message] = await refusals("app_state/fixture.ts", imports("../vault_sync/syncCache"));
    expect(message).toContain("app_state reaches another folder only through its face (index.ts)");
  });
});
