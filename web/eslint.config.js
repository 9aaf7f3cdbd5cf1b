// Lint for the page: TypeScript's recommended rules, the two rules of hooks,
// and the layer table below, which keeps every import pointing down.
//
// Layer rules look at the import's text, so a forbidden folder is refused
// however many "../" lead to it. Two rules carry them, so that their options
// never replace each other: `no-restricted-imports` holds the layers and
// `@typescript-eslint/no-restricted-imports` holds the libraries that may be
// used only through their one wrapper. `no-restricted-syntax` applies the
// layer table to `import()` too.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import tseslint from "typescript-eslint";

const SCREENS = ["auth_screens", "vault_browser", "item_editor", "send_screens", "import_export", "settings_screens"];

// Screens reach another screen folder only through its index.ts.
const SCREEN_ENTRIES = {};
const entriesOf = (screen) => SCREEN_ENTRIES[screen] ?? [""];

const UI_LIBRARIES = ["react", "react-dom", "react-router", "@testing-library/react", "happy-dom"];
const ABOVE_CRYPTO = ["server_api", "account_flows", "vault_sync", "vault_transfer", "app_state", "ui_foundation", "app_root", ...SCREENS];

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * A relative import that reaches `folder` at any depth, or anything in it,
 * except through `entries` (paths inside the folder; "" is its own index).
 */
function reaches(folder, entries = []) {
  const inner = entries.filter(Boolean).map(escape);
  const except = inner.length ? `(?!(?:${inner.join("|")})$)` : "";
  const tail = entries.includes("") ? `/${except}.+` : `(?:/${except}.*)?`;
  return `^\\.{1,2}/(?:.*/)?${escape(folder)}${tail}$`;
}

const library = (name) => `^${escape(name)}(?:/.*)?$`;

// What reaches a server: the API client's requests. Its constants, error
// classes, enumerations and address helpers stay open to the screens.
const ENDPOINTS = "^(?:api[A-Z].*|request[A-Z].*|refreshAccessToken|downloadBytes|breachedPasswordCount|platformFetch)$";

// The store is the one road for writes: screens, the kit and the root reach the
// account flows and the endpoints only through its actions. Types may be shared.
const THROUGH_THE_STORE = [{ folder: "account_flows" }, { folder: "server_api", names: ENDPOINTS }];

// The store holds the keys: the sync road, the host's services and the import
// and export run under it, and it is reached through its index. Above it, their
// types only, and of the import and export also the constants and errors.
const UNDER_THE_STORE = [
  { folder: "vault_sync" },
  { folder: "host_bindings" },
  { folder: "vault_transfer", allow: "^(?:[A-Z][A-Z0-9_]*|[A-Za-z]*Error)$" },
  { folder: "app_state", entries: [""] },
];

/**
 * The layer rules for one set of files: the folders they must not reach (a
 * name, or [name, entries] for a folder reachable through its entries only),
 * the folders they may reach for types only (or, given `names`, for every
 * name but those; given `allow`, for those names too; given `entries`, also
 * through those), the libraries they must not import, and why.
 */
function layer(name, files, { folders = [], typesOnly = [], libraries = [], ignores = [], why }) {
  const refused = [...folders.map((folder) => (Array.isArray(folder) ? reaches(...folder) : reaches(folder))), ...libraries.map(library)];
  const partly = typesOnly.map(({ folder, names, allow, entries }) => ({
    regex: reaches(folder, entries),
    allowTypeImports: true,
    ...(names ? { importNamePattern: names } : {}),
    ...(allow ? { allowImportNamePattern: allow } : {}),
  }));
  const message = `${name} ${why}`;
  return {
    name: `layers/${name}`,
    files,
    ignores,
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [...refused.map((regex) => ({ regex, message })), ...partly.map((pattern) => ({ ...pattern, message }))] },
      ],
      "no-restricted-syntax": [
        "error",
        // A selector's regular expression ends at the first "/", so it is written \x2F.
        ...[...refused, ...partly.map(({ regex }) => regex)].map((regex) => ({
          selector: `ImportExpression[source.value=/${regex.replaceAll("/", "\\x2F")}/]`,
          message,
        })),
      ],
    },
  };
}

const TESTS = ["**/*.test.{ts,tsx}", "**/test/**"];
const otherScreens = (screen) => SCREENS.filter((other) => other !== screen);

const layers = [
  layer("workers", ["workers/**"], {
    folders: ["host_bindings", "vault_crypto", "generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "stands on the ground floor: worker threads that import only the byte codecs' floor and no UI library.",
  }),
  layer("bytes", ["bytes/**"], {
    folders: ["workers", "host_bindings", "vault_crypto", "generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "is the ground floor: byte codecs and the text of a failure, which import no other page layer and no UI library.",
  }),
  layer("host_bindings", ["host_bindings/**"], {
    folders: ["workers", "vault_crypto", "generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "binds the host's services: it imports only the byte codecs, and no UI library.",
  }),
  layer("vault_crypto", ["vault_crypto/**"], {
    folders: ["generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "is pure crypto: it imports no API client, account flow, sync road, store, UI or React.",
  }),
  layer("generators", ["generators/**"], {
    folders: ABOVE_CRYPTO,
    libraries: UI_LIBRARIES,
    why: "is pure code beside the crypto: it imports no API client, store, UI or React.",
  }),
  layer("server_api", ["server_api/**"], {
    ignores: TESTS.map((pattern) => `server_api/${pattern}`),
    folders: ["account_flows", "vault_sync", "vault_transfer", "app_state", "ui_foundation", "app_root", "generators", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "is the API client: it imports no account flow, sync road, import or export, store, UI or React.",
  }),
  // The client's own tests log in through the account flows and read the vault through the sync road.
  layer(
    "server_api tests",
    TESTS.map((pattern) => `server_api/${pattern}`),
    {
      folders: ["app_state", "ui_foundation", "app_root", ...SCREENS],
      libraries: UI_LIBRARIES,
      why: "tests may log in through the account flows, but import no store, UI or React.",
    },
  ),
  layer("account_flows", ["account_flows/**"], {
    ignores: TESTS.map((pattern) => `account_flows/${pattern}`),
    folders: ["vault_sync", "vault_transfer", "app_state", "ui_foundation", "app_root", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "stands under the store, beside the sync road: it imports no sync road, import or export, store, UI or React.",
  }),
  layer(
    "account_flows tests",
    TESTS.map((pattern) => `account_flows/${pattern}`),
    {
      folders: ["app_state", "ui_foundation", "app_root", ...SCREENS],
      libraries: UI_LIBRARIES,
      why: "tests may read the vault through the sync road, but import no store, UI or React.",
    },
  ),
  layer("vault_sync", ["vault_sync/**"], {
    ignores: TESTS.map((pattern) => `vault_sync/${pattern}`),
    folders: ["account_flows", "vault_transfer", "app_state", "ui_foundation", "app_root", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "is the sync road under the store: it imports no account flow, import or export, store, UI or React.",
  }),
  // The road's tests run it inside a store of their own.
  layer(
    "vault_sync tests",
    TESTS.map((pattern) => `vault_sync/${pattern}`),
    {
      folders: ["ui_foundation", "app_root", ...SCREENS],
      libraries: UI_LIBRARIES,
      why: "tests may run the road in a store, but import no UI or React.",
    },
  ),
  layer("vault_transfer", ["vault_transfer/**"], {
    ignores: TESTS.map((pattern) => `vault_transfer/${pattern}`),
    folders: ["account_flows", "vault_sync", "app_state", "ui_foundation", "app_root", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "is the import's and export's work under the store: it imports no account flow, sync road, store, UI or React.",
  }),
  // The readers' tests encrypt with the sync road's workers, as the store does.
  layer(
    "vault_transfer tests",
    TESTS.map((pattern) => `vault_transfer/${pattern}`),
    {
      folders: ["account_flows", "app_state", "ui_foundation", "app_root", ...SCREENS],
      libraries: UI_LIBRARIES,
      why: "tests may encrypt through the sync road, but import no store, UI or React.",
    },
  ),
  layer("app_state", ["app_state/**"], {
    folders: ["ui_foundation", "app_root", ...SCREENS],
    why: "is the store: it imports no UI kit, no screen and not the application root.",
  }),
  layer("ui_foundation", ["ui_foundation/**"], {
    ignores: TESTS.map((pattern) => `ui_foundation/${pattern}`),
    folders: ["app_root", ...SCREENS],
    typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
    why:
      "is the component kit: it imports no screen, not the application root, no account flow or endpoint (the store's actions call them), " +
      "and of what runs under the store only types.",
  }),
  // The kit's tests stand in for the flows and endpoints under the store.
  layer(
    "ui_foundation tests",
    TESTS.map((pattern) => `ui_foundation/${pattern}`),
    {
      folders: ["app_root", ...SCREENS],
      why: "tests import no screen and not the application root.",
    },
  ),
  layer("app_root", ["app_root/**"], {
    ignores: TESTS,
    typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
    why:
      "is the application root: it reaches no account flow or endpoint but through the store's actions, " +
      "and of what runs under the store only types.",
  }),
  ...SCREENS.map((screen) =>
    layer(screen, [`${screen}/**`], {
      ignores: TESTS,
      folders: ["app_root", ...otherScreens(screen).map((other) => [other, entriesOf(other)])],
      typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
      why:
        "is a screen: it imports the kit, never the application root, other screens only through their index, " +
        "no account flow or endpoint (the store's actions call them), and of what runs under the store only types.",
    }),
  ),
  // A screen's tests may share another screen's fixtures and parts.
  layer(
    "screen tests",
    SCREENS.flatMap((screen) => TESTS.map((pattern) => `${screen}/${pattern}`)),
    {
      folders: ["app_root"],
      why: "tests import the kit and screens, never the application root.",
    },
  ),
];

// The one wrapper of each library; the stand-in stores of component tests
// build their fake on the same store library.
const WRAPPED = [
  { name: "zustand", wrappers: ["app_state/createAppStore.ts", "ui_foundation/useAppState.ts", "**/test/**", "**/*.test.{ts,tsx}"] },
  { name: "lucide-react", wrappers: ["ui_foundation/icons.ts"] },
];

function wrappedLibraries(name, files, libraries) {
  const patterns = libraries.map(({ name, wrappers }) => ({
    regex: library(name),
    message: `${name} is used only through ${wrappers[0]}.`,
  }));
  return { name, files, rules: { "@typescript-eslint/no-restricted-imports": ["error", { patterns }] } };
}

// Every file is refused every wrapped library; a wrapper (the later block
// wins) is refused only the others. No file wraps two libraries.
const libraries = [
  wrappedLibraries("libraries", ["**/*.{ts,tsx}"], WRAPPED),
  ...WRAPPED.map((wrapped) =>
    wrappedLibraries(
      `libraries/${wrapped.name} wrapper`,
      wrapped.wrappers,
      WRAPPED.filter((other) => other !== wrapped),
    ),
  ),
];

export default defineConfig([
  globalIgnores(["node_modules/", "dist/", "e2e/artifacts/", "**/*.js"]),
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    name: "page",
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
    },
  },
  {
    // Node-side tests, end-to-end roads, benchmarks and scripts have helpers
    // named use… that are no React hooks, and read loose JSON from stand-ins.
    name: "tests and tools",
    files: ["**/*.test.ts", "**/test/**", "e2e/**", "bench/**", "scripts/**"],
    rules: { "react-hooks/rules-of-hooks": "off", "react-hooks/exhaustive-deps": "off", "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    name: "component tests",
    files: ["**/*.test.tsx"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    name: "node worker loader",
    files: ["**/*.mjs"],
    languageOptions: { globals: { URL: "readonly" } },
  },
  ...layers,
  ...libraries,
]);
