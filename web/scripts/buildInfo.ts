// The program's version as CMakeLists.txt writes it, its one place, for the
// page's build (Vite's define): the page is built before CMake runs.
import { readFileSync } from "node:fs";

export function buildInfoDefines(): Record<string, string> {
  const cmake = readFileSync(new URL("../../CMakeLists.txt", import.meta.url), "utf8");
  const version = /^project\(quillock VERSION (\d+\.\d+\.\d+)\b/m.exec(cmake)?.[1];
  if (!version) throw new Error("CMakeLists.txt names no version in its project()");
  return { __APP_VERSION__: JSON.stringify(version) };
}
