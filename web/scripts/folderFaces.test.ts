// Every folder's face exports what other folders use, and no more.
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { facesWithCode, foreignReExports, readSourceTree, type SourceTree, unusedExportedValues, unusedFaceNames } from "./folderFaces";

const web = fileURLToPath(new URL("..", import.meta.url));

const FACE = `export { a, type B } from "./a";\nexport { c as d } from "./c";\n`;
const INNER = { "low/a.ts": "export const a = 1;\nexport type B = number;\n", "low/c.ts": "export const c = 2;\n" };
const treeOf = (files: Record<string, string>): SourceTree => new Map(Object.entries({ "low/index.ts": FACE, ...INNER, ...files }));

describe("folder faces", () => {
  it.each([
    ["no file outside imports it", {}, ["a", "B", "d"]],
    ["each name imported from outside", { "high/x.ts": `import { a, type B, d } from "../low";\n` }, []],
    ["a type import counts", { "high/x.ts": `import type { B } from "../low";\nimport { a } from "../low/index";\n` }, ["d"]],
    ["a deeper file counts", { "high/deep/x.ts": `import { d } from "../../low";\n` }, ["a", "B"]],
    ["the folder's own files do not count", { "low/deep/x.ts": `import { a, B, d } from "..";\n` }, ["a", "B", "d"]],
    ["an inner file taken past the face does not count", { "high/x.ts": `import { a } from "../low/a";\n` }, ["a", "B", "d"]],
    ["what a namespace import touches", { "high/x.ts": `import * as low from "../low";\nexport const y = low.d;\n` }, ["a", "B"]],
    ["what a dynamic import touches", { "high/x.ts": `export const y = () => import("../low").then((m) => m.a);\n` }, ["B", "d"]],
    [
      "another face handing it on",
      { "mid/index.ts": `export { a } from "../low";\n`, "high/x.ts": `import { a } from "../mid";\n` },
      ["B", "d"],
    ],
    [
      "a test or tool outside",
      { "bench/x.bench.ts": `import { a, B } from "../low";\n`, "high/x.test.ts": `import { d } from "../low";\n` },
      [],
    ],
  ])("%s", (_, files, unused) => {
    const found = unusedFaceNames(treeOf(files)).find(({ face }) => face === "low/index.ts");
    expect(found?.names ?? []).toEqual(unused);
  });

  it("reads the names of an `export *` and of the face's own declarations", () => {
    const tree = treeOf({
      "low/index.ts": `export * from "./a";\nexport type * from "./c";\nexport const own = 3;\n`,
      "high/x.ts": `import { B } from "../low";\n`,
    });
    expect(unusedFaceNames(tree)).toEqual([{ face: "low/index.ts", names: ["a", "c", "own"] }]);
  });

  it("holds a sub-folder's face against the files beside it in the folder above", () => {
    const tree = treeOf({
      "low/index.ts": `export { a } from "./a";\n`,
      "low/sub/index.ts": `export { c } from "./c";\nexport { e } from "./e";\n`,
      "low/sub/c.ts": "export const c = 3;\n",
      "low/sub/e.ts": "export const e = 4;\n",
      "low/b.ts": `import { c } from "./sub";\n`,
      "high/x.ts": `import { a } from "../low";\n`,
    });
    expect(unusedFaceNames(tree)).toEqual([{ face: "low/sub/index.ts", names: ["e"] }]);
  });

  it.each([
    ["a re-export", `export { a } from "./a";\nexport type { B } from "./a";\nexport * from "./c";\n`, []],
    ["a declaration", `export { a } from "./a";\nexport const own = 3;\n`, ["low/index.ts"]],
    ["an import", `import { a } from "./a";\nexport { a };\n`, ["low/index.ts"]],
    ["a statement", `export { a } from "./a";\nconsole.log("loaded");\n`, ["low/index.ts"]],
  ])("tells a face that holds %s", (_, face, found) => {
    expect(facesWithCode(treeOf({ "low/index.ts": face }))).toEqual(found);
  });

  it.each([
    ["its own files", { "low/index.ts": `export { a } from "./a";\nexport * from "./deep/b";\nexport { c } from "./sub";\n` }, []],
    [
      "another folder's face",
      { "low/index.ts": `export { a } from "./a";\nexport { x } from "../other";\n` },
      [["low/index.ts", "../other"]],
    ],
    [
      "another folder's types",
      { "low/index.ts": `export type { T } from "../../other/types";\n` },
      [["low/index.ts", "../../other/types"]],
    ],
    ["all of another folder", { "low/index.ts": `export * from "../other";\n` }, [["low/index.ts", "../other"]]],
    ["a package", { "low/index.ts": `export { useState } from "react";\n` }, [["low/index.ts", "react"]]],
    [
      "its parent folder's files, from a sub-folder's face",
      { "low/sub/index.ts": `export { a } from "../a";\n` },
      [["low/sub/index.ts", "../a"]],
    ],
    [
      "a sibling folder whose name begins with its own",
      { "low/index.ts": `export { a } from "../lower/a";\n` },
      [["low/index.ts", "../lower/a"]],
    ],
  ])("tells a face that hands on the names of %s", (_, files, found) => {
    expect(foreignReExports(treeOf(files)).map(({ face, from }) => [face, from])).toEqual(found);
  });

  const TAKES_THE_FACE = `import { a, d } from "../low";\nconsole.log(a, d);\n`;
  it.each([
    [
      "nothing takes them, at the face or behind it",
      {},
      [
        ["low/a.ts", ["a"]],
        ["low/c.ts", ["c"]],
        ["low/index.ts", ["a", "d"]],
      ],
    ],
    ["taken through the face, under the face's name too", { "high/x.ts": TAKES_THE_FACE }, []],
    [
      "taken past the face",
      { "high/x.ts": `import { c } from "../low/c";\nconsole.log(c);\n` },
      [
        ["low/a.ts", ["a"]],
        ["low/index.ts", ["a", "d"]],
      ],
    ],
    ["a test counts", { "high/x.test.ts": TAKES_THE_FACE }, []],
    ["what a namespace import spells", { "high/x.ts": `import * as low from "../low";\nconsole.log(low.a, low.d);\n` }, []],
    [
      "used only in its own file",
      {
        "high/x.ts": `${TAKES_THE_FACE}import { f } from "../low/e";\nconsole.log(f);\n`,
        "low/e.ts": "export const e = 1;\nexport const f = e + 1;\n",
      },
      [["low/e.ts", ["e"]]],
    ],
    [
      "what a file spells of a module its loader imports",
      {
        "low/g.ts": "export const g = 1;\nexport const h = 2;\n",
        "low/load.ts": `export const load = () => import("./g");\n`,
        "high/x.ts": `${TAKES_THE_FACE}import { load } from "../low/load";\nconsole.log((await load()).g);\n`,
      },
      [["low/g.ts", ["h"]]],
    ],
    [
      "types are left out, an enum is a value",
      { "high/x.ts": TAKES_THE_FACE, "low/t.ts": "export interface T {\n  n: number;\n}\nexport type U = T;\nexport enum E {\n  A,\n}\n" },
      [["low/t.ts", ["E"]]],
    ],
    [
      "a default export, which a tool loads by path, is left out",
      { "high/x.ts": TAKES_THE_FACE, "tool.config.ts": "export default {};\n" },
      [],
    ],
  ])("tells the exported values no other file takes: %s", (_, files, unused) => {
    expect(unusedExportedValues(treeOf(files)).map(({ file, names }) => [file, names])).toEqual(unused);
  });

  it("every exported value of the page is taken by another file", () => {
    // The host services' end-to-end test calls every binding through a bundle
    // of the binding modules, which no import shows.
    const kept = new Map([["host_bindings/os.ts", ["osFacts"]]]);
    const unused = unusedExportedValues(readSourceTree(web))
      .map(({ file, names }) => ({ file, names: names.filter((name) => !kept.get(file)?.includes(name)) }))
      .filter(({ names }) => names.length > 0);
    expect(unused).toEqual([]);
  });

  it("every face of the page is as wide as its use, and only hands on names of its own folder", () => {
    const tree = readSourceTree(web);
    expect(unusedFaceNames(tree)).toEqual([]);
    expect(facesWithCode(tree)).toEqual([]);
    expect(foreignReExports(tree)).toEqual([]);
  });
});
