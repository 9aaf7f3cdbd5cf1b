// Front-end modules bundled into one script for the window, so a test calls
// exactly the code the front-end loads, under the window's own engine.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { build } from "vite";

/** A script that puts each module's exports on `window[name][key]`; the entry file is written into `dir`. */
export async function pageBundle(dir: string, name: string, modules: Record<string, string>): Promise<string> {
  const entry = join(dir, `${name}-entry.ts`);
  writeFileSync(
    entry,
    Object.entries(modules)
      .map(([key, path]) => `export * as ${key} from ${JSON.stringify(path)};`)
      .join("\n"),
  );
  const out = (await build({
    configFile: false,
    logLevel: "silent",
    root: dir,
    build: { write: false, minify: false, lib: { entry, formats: ["iife"], name } },
  })) as { output: { code?: string }[] } | { output: { code?: string }[] }[];
  const output = Array.isArray(out) ? out[0].output : out.output;
  return `${output[0].code}\nwindow.${name} = ${name};`;
}
