// Lint for the page: TypeScript's recommended rules, the two rules of hooks,
// and the layer table below, which keeps every import pointing down.
//
// Layer rules look at the import's text, so a forbidden folder is refused
// however many "../" lead to it. Beside the layers, a folder's code reaches
// another folder only through its face, its index.ts. Two rules carry them, so
// that their options never replace each other: `no-restricted-imports` holds
// the layers and the faces, and `@typescript-eslint/no-restricted-imports`
// holds the libraries that may be used only through their one wrapper.
// `no-restricted-syntax` applies the layer table to `import()` too.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import tseslint from "typescript-eslint";

const SCREENS = ["auth_screens", "vault_browser", "item_editor", "send_screens", "import_export", "settings_screens"];
// The parts several screens share stand below them all, above the kit.
const ABOVE_KIT = ["vault_items", "app_root", ...SCREENS];
const FOLDERS = [
  "bytes",
  "workers",
  "host_bindings",
  "vault_crypto",
  "generators",
  "server_api",
  "account_flows",
  "vault_sync",
  "vault_transfer",
  "app_state",
  "ui_foundation",
  ...ABOVE_KIT,
];

// The entries of a folder besides its face: Node's worker threads, which the
// crypto's and the sync road's Node-only entries start, and the two settings
// sections that load on their own.
const ENTRIES = { workers: ["", "node"], settings_screens: ["", "health", "organizations"] };
const entriesOf = (folder) => ENTRIES[folder] ?? [""];

const UI_LIBRARIES = ["react", "react-dom", "react-router", "@testing-library/react", "happy-dom"];
const ABOVE_CRYPTO = ["server_api", "account_flows", "vault_sync", "vault_transfer", "app_state", "ui_foundation", ...ABOVE_KIT];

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
// and export run under it. Above it, their types only, and of the import and
// export also the constants and errors.
const UNDER_THE_STORE = [
  { folder: "vault_sync" },
  { folder: "host_bindings" },
  { folder: "vault_transfer", allow: "^(?:[A-Z][A-Z0-9_]*|[A-Za-z]*Error)$" },
];

/**
 * The layer rules for one set of files: the folders they must not reach, the
 * folders they may reach for types only (or, given `names`, for every name but
 * those; given `allow`, for those names too), the libraries they must not
 * import, and why. Given `face`, the folder the files stand in, they reach
 * every other folder only through its face or entries.
 */
function layer(name, files, { folders = [], typesOnly = [], libraries = [], ignores = [], face, why }) {
  const message = `${name} ${why}`;
  const faceMessage = `${name} reaches another folder only through its face (index.ts), not a file inside it.`;
  const refused = [
    ...folders.map((folder) => ({ regex: reaches(folder), message })),
    ...libraries.map((name) => ({ regex: library(name), message })),
    ...(face
      ? FOLDERS.filter((other) => other !== face).map((other) => ({ regex: reaches(other, entriesOf(other)), message: faceMessage }))
      : []),
  ];
  const partly = typesOnly.map(({ folder, names, allow }) => ({
    regex: reaches(folder),
    message,
    allowTypeImports: true,
    ...(names ? { importNamePattern: names } : {}),
    ...(allow ? { allowImportNamePattern: allow } : {}),
  }));
  return {
    name: `layers/${name}`,
    files,
    ignores,
    rules: {
      "no-restricted-imports": ["error", { patterns: [...refused, ...partly] }],
      "no-restricted-syntax": [
        "error",
        // A selector's regular expression ends at the first "/", so it is written \x2F.
        ...[...refused, ...partly].map(({ regex, message }) => ({
          selector: `ImportExpression[source.value=/${regex.replaceAll("/", "\\x2F")}/]`,
          message,
        })),
      ],
    },
  };
}

const TESTS = ["**/*.test.{ts,tsx}", "**/test/**"];
const testsOf = (folder) => TESTS.map((pattern) => `${folder}/${pattern}`);

/**
 * The rules of one folder: its code reaches other folders through their faces,
 * its tests (which may take another folder's inner files and test helpers) keep
 * the layer rules of `tests`, by default the code's own.
 */
function folderLayers(folder, rules, tests = rules) {
  return [
    layer(folder, [`${folder}/**`], { ...rules, ignores: testsOf(folder), face: folder }),
    ...(tests ? [layer(`${folder} tests`, testsOf(folder), tests)] : []),
  ];
}

const layers = [
  ...folderLayers("workers", {
    folders: ["host_bindings", "vault_crypto", "generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "stands on the ground floor: worker threads that import only the byte codecs' floor and no UI library.",
  }),
  ...folderLayers("bytes", {
    folders: ["workers", "host_bindings", "vault_crypto", "generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "is the ground floor: byte codecs and the text of a failure, which import no other page layer and no UI library.",
  }),
  ...folderLayers("host_bindings", {
    folders: ["workers", "vault_crypto", "generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "binds the host's services: it imports only the byte codecs, and no UI library.",
  }),
  ...folderLayers("vault_crypto", {
    folders: ["generators", ...ABOVE_CRYPTO],
    libraries: UI_LIBRARIES,
    why: "is pure crypto: it imports no API client, account flow, sync road, store, UI or React.",
  }),
  ...folderLayers("generators", {
    folders: ABOVE_CRYPTO,
    libraries: UI_LIBRARIES,
    why: "is pure code beside the crypto: it imports no API client, store, UI or React.",
  }),
  // The client's own tests log in through the account flows and read the vault through the sync road.
  ...folderLayers(
    "server_api",
    {
      folders: ["account_flows", "vault_sync", "vault_transfer", "app_state", "ui_foundation", "generators", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "is the API client: it imports no account flow, sync road, import or export, store, UI or React.",
    },
    {
      folders: ["app_state", "ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "may log in through the account flows, but import no store, UI or React.",
    },
  ),
  ...folderLayers(
    "account_flows",
    {
      folders: ["vault_sync", "vault_transfer", "app_state", "ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "stands under the store, beside the sync road: it imports no sync road, import or export, store, UI or React.",
    },
    {
      folders: ["app_state", "ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "may read the vault through the sync road, but import no store, UI or React.",
    },
  ),
  // The road's tests run it inside a store of their own.
  ...folderLayers(
    "vault_sync",
    {
      folders: ["account_flows", "vault_transfer", "app_state", "ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "is the sync road under the store: it imports no account flow, import or export, store, UI or React.",
    },
    {
      folders: ["ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "may run the road in a store, but import no UI or React.",
    },
  ),
  // The readers' tests encrypt with the sync road's workers, as the store does.
  ...folderLayers(
    "vault_transfer",
    {
      folders: ["account_flows", "vault_sync", "app_state", "ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "is the import's and export's work under the store: it imports no account flow, sync road, store, UI or React.",
    },
    {
      folders: ["account_flows", "app_state", "ui_foundation", ...ABOVE_KIT],
      libraries: UI_LIBRARIES,
      why: "may encrypt through the sync road, but import no store, UI or React.",
    },
  ),
  ...folderLayers("app_state", {
    folders: ["ui_foundation", ...ABOVE_KIT],
    why: "is the store: it imports no UI kit, no screen and not the application root.",
  }),
  // The kit's tests stand in for the flows and endpoints under the store.
  ...folderLayers(
    "ui_foundation",
    {
      folders: ABOVE_KIT,
      typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
      why:
        "is the component kit: it imports no screen nor their shared parts, not the application root, no account flow or endpoint (the store's actions call them), " +
        "and of what runs under the store only types.",
    },
    {
      folders: ABOVE_KIT,
      why: "import no screen nor their shared parts, and not the application root.",
    },
  ),
  ...folderLayers(
    "app_root",
    {
      typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
      why:
        "is the application root: it reaches no account flow or endpoint but through the store's actions, " +
        "and of what runs under the store only types.",
    },
    null,
  ),
  // The parts the screens share; their tests keep the same floor.
  ...folderLayers("vault_items", {
    folders: ["app_root", ...SCREENS],
    typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
    why:
      "holds the parts the screens share: it imports the kit, no screen, not the application root, no account flow or endpoint " +
      "(the store's actions call them), and of what runs under the store only types.",
  }),
  // No screen folder imports another, its tests neither, so no circle can form
  // between them: what two screens share stands in vault_items, and a test that
  // runs two screens together stands in app_root.
  ...SCREENS.flatMap((screen) =>
    folderLayers(
      screen,
      {
        folders: ["app_root", ...SCREENS.filter((other) => other !== screen)],
        typesOnly: [...THROUGH_THE_STORE, ...UNDER_THE_STORE],
        why:
          "is a screen: it imports the kit and the screens' shared parts, no other screen, never the application root, " +
          "no account flow or endpoint (the store's actions call them), and of what runs under the store only types.",
      },
      {
        folders: ["app_root", ...SCREENS.filter((other) => other !== screen)],
        why: "import the kit and the screens' shared parts, no other screen, never the application root.",
      },
    ),
  ),
];

// The one wrapper of each library; the tests' one stand-in store is built on
// the same store library.
const WRAPPED = [
  { name: "zustand", wrappers: ["app_state/createAppStore.ts", "ui_foundation/useAppState.ts", "app_state/test/standInStore.ts"] },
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
