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

// Screens reach another screen folder only through these entries, each an
// index.ts ("" is the folder's own index): what the screens share today.
const SCREEN_ENTRIES = { item_editor: ["", "generators"] };
const entriesOf = (screen) => SCREEN_ENTRIES[screen] ?? [""];

const UI_LIBRARIES = ["react", "react-dom", "react-router", "@testing-library/react", "happy-dom"];
const ALL_BELOW_UI = ["vault_crypto", "server_api", "account_flows", "app_state", "ui_foundation", ...SCREENS];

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

/**
 * The layer rules for one set of files: the folders they must not reach (a
 * name, or [name, entries] for a folder reachable through its entries only),
 * the libraries they must not import, and why.
 */
function layer(name, files, { folders = [], libraries = [], ignores = [], why }) {
  const refused = [...folders.map((folder) => (Array.isArray(folder) ? reaches(...folder) : reaches(folder))), ...libraries.map(library)];
  const message = `${name} ${why}`;
  return {
    name: `layers/${name}`,
    files,
    ignores,
    rules: {
      "no-restricted-imports": ["error", { patterns: refused.map((regex) => ({ regex, message })) }],
      "no-restricted-syntax": [
        "error",
        // A selector's regular expression ends at the first "/", so it is written \x2F.
        ...refused.map((regex) => ({ selector: `ImportExpression[source.value=/${regex.replaceAll("/", "\\x2F")}/]`, message })),
      ],
    },
  };
}

const SCREEN_TESTS = ["**/*.test.{ts,tsx}", "**/test/**"];
const otherScreens = (screen) => SCREENS.filter((other) => other !== screen);

const layers = [
  layer("host_bindings", ["host_bindings/**"], {
    folders: ALL_BELOW_UI,
    libraries: UI_LIBRARIES,
    why: "is the bottom layer: it imports no other page layer and no UI library.",
  }),
  layer("vault_crypto", ["vault_crypto/**"], {
    folders: ["server_api", "account_flows", "app_state", "ui_foundation", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "is pure crypto: it imports no API client, account flow, store, UI or React.",
  }),
  layer("server_api", ["server_api/**"], {
    ignores: ["server_api/**/*.test.ts", "server_api/test/**"],
    folders: ["account_flows", "app_state", "ui_foundation", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "is the API client: it imports no account flow, store, UI or React.",
  }),
  // The client's own tests log in through the account flows above it.
  layer("server_api tests", ["server_api/**/*.test.ts", "server_api/test/**"], {
    folders: ["app_state", "ui_foundation", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "tests may log in through the account flows, but import no store, UI or React.",
  }),
  layer("account_flows", ["account_flows/**"], {
    folders: ["app_state", "ui_foundation", ...SCREENS],
    libraries: UI_LIBRARIES,
    why: "stands under the store: it imports no store, UI or React.",
  }),
  layer("app_state", ["app_state/**"], {
    // The settings keep the generators' options, so the store reads their defaults.
    folders: ["ui_foundation", ...SCREENS.map((screen) => (screen === "item_editor" ? [screen, ["generators"]] : screen))],
    why: "is the store: it imports no UI kit and no screen.",
  }),
  layer("ui_foundation", ["ui_foundation/**"], {
    ignores: ["ui_foundation/root/**"],
    // Inside the kit the root is "./root" or "../root".
    folders: ["root", ...SCREENS],
    why: "is the component kit: it imports no screen and not the application root.",
  }),
  // The generators are pure code the store and other screens share.
  layer("item_editor/generators", ["item_editor/generators/**"], {
    folders: ["app_state", "ui_foundation", ...otherScreens("item_editor")],
    libraries: UI_LIBRARIES,
    why: "is pure code: it imports no store, UI or React.",
  }),
  ...SCREENS.map((screen) =>
    layer(screen, [`${screen}/**`], {
      ignores: [...(screen === "item_editor" ? ["item_editor/generators/**"] : []), ...SCREEN_TESTS],
      folders: ["ui_foundation/root", ...otherScreens(screen).map((other) => [other, entriesOf(other)])],
      why: "is a screen: it imports the kit, never the application root, and other screens only through their index.",
    }),
  ),
  // A screen's tests may share another screen's fixtures and parts.
  layer("screen tests", SCREENS.flatMap((screen) => SCREEN_TESTS.map((pattern) => `${screen}/${pattern}`)), {
    folders: ["ui_foundation/root"],
    why: "tests import the kit and screens, never the application root.",
  }),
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
