// Each folder's face (its index.ts) held against its use: the names it
// exports, and for each the files outside the folder that import it. A name
// that nothing outside imports widens the face for no one.
import { readdirSync, readFileSync } from "node:fs";
import { join, posix } from "node:path";
import ts from "typescript";

/** Source texts by path, relative to the tree's root and written with "/". */
export type SourceTree = Map<string, string>;

export interface UnusedNames {
  face: string;
  names: string[];
}

const SKIPPED = new Set(["node_modules", "dist", "artifacts"]);

/** Every TypeScript source under `root`, tests, tools and benchmarks included: they use faces too. */
export function readSourceTree(root: string): SourceTree {
  const tree: SourceTree = new Map();
  const walk = (dir: string) => {
    for (const entry of readdirSync(join(root, dir), { withFileTypes: true })) {
      const path = dir ? `${dir}/${entry.name}` : entry.name;
      if (entry.isDirectory()) {
        if (!SKIPPED.has(entry.name)) walk(path);
      } else if (/\.(ts|tsx|mts)$/.test(entry.name) && !entry.name.endsWith(".d.ts")) {
        tree.set(path, readFileSync(join(root, path), "utf8"));
      }
    }
  };
  walk("");
  return tree;
}

const isFace = (path: string) => /(^|\/)index\.tsx?$/.test(path) && !/(^|\/)test\//.test(path);

function resolve(tree: SourceTree, from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = posix.normalize(posix.join(posix.dirname(from), specifier));
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (tree.has(candidate)) return candidate;
  }
  return null;
}

/**
 * One module reference of a file: the file it names, the names it takes ("*"
 * for all it touches), and whether it only hands them on (`export … from`).
 */
interface Reference {
  target: string;
  names: string[];
  handsOn: boolean;
  dynamic: boolean;
}

const parsed = new Map<string, { text: string; source: ts.SourceFile }>();

function sourceOf(tree: SourceTree, path: string): ts.SourceFile {
  const text = tree.get(path) ?? "";
  const known = parsed.get(path);
  if (known?.text === text) return known.source;
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true);
  parsed.set(path, { text, source });
  return source;
}

function referencesOf(tree: SourceTree, path: string): Reference[] {
  const references: Reference[] = [];
  const add = (specifier: string, names: string[], { handsOn = false, dynamic = false } = {}) => {
    const target = resolve(tree, path, specifier);
    if (target) references.push({ target, names, handsOn, dynamic });
  };
  const visit = (node: ts.Node) => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.importClause;
      const bindings = clause?.namedBindings;
      const names = [
        ...(clause?.name ? ["default"] : []),
        ...(bindings && ts.isNamespaceImport(bindings) ? ["*"] : []),
        ...(bindings && ts.isNamedImports(bindings) ? bindings.elements.map((element) => (element.propertyName ?? element.name).text) : []),
      ];
      add(node.moduleSpecifier.text, names);
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.exportClause;
      add(
        node.moduleSpecifier.text,
        clause && ts.isNamedExports(clause) ? clause.elements.map((element) => (element.propertyName ?? element.name).text) : ["*"],
        { handsOn: true },
      );
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [specifier] = node.arguments;
      if (specifier && ts.isStringLiteral(specifier)) add(specifier.text, ["*"], { dynamic: true });
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      add(node.argument.literal.text, ["*"]);
    }
    ts.forEachChild(node, visit);
  };
  visit(sourceOf(tree, path));
  return references;
}

/** The names a module exports, through `export *` too. */
function exportsOf(tree: SourceTree, path: string, seen = new Set<string>()): string[] {
  if (seen.has(path)) return [];
  seen.add(path);
  const names: string[] = [];
  for (const statement of sourceOf(tree, path).statements) {
    if (ts.isExportDeclaration(statement)) {
      const clause = statement.exportClause;
      if (clause && ts.isNamedExports(clause)) names.push(...clause.elements.map((element) => element.name.text));
      else if (clause && ts.isNamespaceExport(clause)) names.push(clause.name.text);
      else if (statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier)) {
        const target = resolve(tree, path, statement.moduleSpecifier.text);
        if (target) names.push(...exportsOf(tree, target, seen));
      }
    } else if (ts.isExportAssignment(statement)) {
      names.push("default");
    } else if (ts.canHaveModifiers(statement) && ts.getModifiers(statement)?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) {
      if (ts.getModifiers(statement)?.some((m) => m.kind === ts.SyntaxKind.DefaultKeyword)) {
        names.push("default");
      } else if (ts.isVariableStatement(statement)) {
        for (const declaration of statement.declarationList.declarations) {
          if (ts.isIdentifier(declaration.name)) names.push(declaration.name.text);
        }
      } else if ("name" in statement && statement.name && ts.isIdentifier(statement.name as ts.Node)) {
        names.push((statement.name as ts.Identifier).text);
      }
    }
  }
  return [...new Set(names)];
}

/** Every identifier a file spells: what a namespace or dynamic import of a face may touch. */
function identifiersOf(tree: SourceTree, path: string): Set<string> {
  const names = new Set<string>();
  const visit = (node: ts.Node) => {
    if (ts.isIdentifier(node)) names.add(node.text);
    ts.forEachChild(node, visit);
  };
  visit(sourceOf(tree, path));
  return names;
}

/**
 * The faces that do more than hand on names from other files. The build takes
 * faces for free of effects (vite.config.ts), so that a chunk gets only the
 * files whose names it uses.
 */
export function facesWithCode(tree: SourceTree): string[] {
  return [...tree.keys()]
    .filter(isFace)
    .sort()
    .filter((face) =>
      sourceOf(tree, face).statements.some((statement) => !ts.isExportDeclaration(statement) || !statement.moduleSpecifier),
    );
}

export interface ForeignReExport {
  face: string;
  from: string;
}

/**
 * The re-exports by which a face hands on another folder's names (or a
 * package's): each folder's names are taken from its own face, so that a
 * face says what its own folder holds.
 */
export function foreignReExports(tree: SourceTree): ForeignReExport[] {
  return [...tree.keys()]
    .filter(isFace)
    .sort()
    .flatMap((face) =>
      sourceOf(tree, face).statements.flatMap((statement) => {
        if (!ts.isExportDeclaration(statement) || !statement.moduleSpecifier || !ts.isStringLiteral(statement.moduleSpecifier)) return [];
        const from = statement.moduleSpecifier.text;
        const inside = from.startsWith(".") && posix.join(posix.dirname(face), from).startsWith(`${posix.dirname(face)}/`);
        return inside ? [] : [{ face, from }];
      }),
    );
}

/** Each face's exports that no file outside its folder imports, faces in path order. */
export function unusedFaceNames(tree: SourceTree): UnusedNames[] {
  const faces = [...tree.keys()].filter(isFace).sort();
  const used = new Map(faces.map((face) => [face, new Set<string>()]));
  for (const path of tree.keys()) {
    for (const { target, names } of referencesOf(tree, path)) {
      const taken = used.get(target);
      if (!taken || path.startsWith(`${posix.dirname(target)}/`)) continue;
      for (const name of names) {
        if (name !== "*") taken.add(name);
        else for (const spelled of identifiersOf(tree, path)) taken.add(spelled);
      }
    }
  }
  return faces
    .map((face) => ({ face, names: exportsOf(tree, face).filter((name) => !used.get(face)!.has(name)) }))
    .filter(({ names }) => names.length > 0);
}

export interface UnusedExports {
  file: string;
  names: string[];
}

/** The names a module exports that are types only (interfaces, type aliases, `export type`), through `export *` too. */
function typeExportsOf(tree: SourceTree, path: string, seen = new Set<string>()): Set<string> {
  const names = new Set<string>();
  if (seen.has(path)) return names;
  seen.add(path);
  for (const statement of sourceOf(tree, path).statements) {
    if (ts.isInterfaceDeclaration(statement) || ts.isTypeAliasDeclaration(statement)) {
      if (ts.getModifiers(statement)?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) names.add(statement.name.text);
    } else if (ts.isExportDeclaration(statement)) {
      const clause = statement.exportClause;
      const specifier = statement.moduleSpecifier;
      const target = specifier && ts.isStringLiteral(specifier) ? resolve(tree, path, specifier.text) : null;
      if (clause && ts.isNamedExports(clause)) {
        for (const element of clause.elements) if (statement.isTypeOnly || element.isTypeOnly) names.add(element.name.text);
      } else if (!clause && target) {
        const handed = statement.isTypeOnly ? exportsOf(tree, target) : typeExportsOf(tree, target, seen);
        for (const name of handed) names.add(name);
      }
    }
  }
  return names;
}

/** What a module hands on from others: each name with the module and name it comes from, and the modules of its `export *`. */
function handedOnBy(tree: SourceTree, path: string): { named: Map<string, { target: string; name: string }>; all: string[] } {
  const named = new Map<string, { target: string; name: string }>();
  const all: string[] = [];
  for (const statement of sourceOf(tree, path).statements) {
    if (!ts.isExportDeclaration(statement) || !statement.moduleSpecifier || !ts.isStringLiteral(statement.moduleSpecifier)) continue;
    const target = resolve(tree, path, statement.moduleSpecifier.text);
    const clause = statement.exportClause;
    if (!target) continue;
    if (!clause) all.push(target);
    else if (ts.isNamespaceExport(clause)) named.set(clause.name.text, { target, name: "*" });
    else for (const element of clause.elements) named.set(element.name.text, { target, name: (element.propertyName ?? element.name).text });
  }
  return { named, all };
}

/**
 * Each file's exported values (not types) that no other file takes, directly
 * or through the faces and files that hand them on, files in path order. A
 * name a face hands on is taken from the file it comes from only when some
 * file takes it from the face. What a dynamic import loads may be touched
 * wherever its loader goes, so its names count as taken where the importing
 * file, or a file that takes from it, spells them. A default export is left
 * out: tools load it by the file's path.
 */
export function unusedExportedValues(tree: SourceTree): UnusedExports[] {
  const used = new Map<string, Set<string>>();
  const take = (path: string, name: string) => {
    const taken = used.get(path) ?? new Set<string>();
    used.set(path, taken);
    if (taken.has(name)) return;
    taken.add(name);
    if (name === "*") {
      for (const each of exportsOf(tree, path)) take(path, each);
      return;
    }
    const { named, all } = handedOnBy(tree, path);
    const from = named.get(name);
    if (from) take(from.target, from.name);
    else for (const target of all) if (exportsOf(tree, target).includes(name)) take(target, name);
  };
  // The files that take from each file, through the files that hand its names on too.
  const takers = new Map<string, Set<string>>();
  const addTaker = (target: string, taker: string, seen = new Set<string>()) => {
    if (seen.has(target)) return;
    seen.add(target);
    takers.set(target, (takers.get(target) ?? new Set<string>()).add(taker));
    const { named, all } = handedOnBy(tree, target);
    for (const from of [...[...named.values()].map(({ target }) => target), ...all]) addTaker(from, taker, seen);
  };
  for (const path of tree.keys()) {
    for (const { target, handsOn } of referencesOf(tree, path)) if (!handsOn && target !== path) addTaker(target, path);
  }
  for (const path of tree.keys()) {
    for (const { target, names, handsOn, dynamic } of referencesOf(tree, path)) {
      if (handsOn || target === path) continue;
      for (const name of names) {
        if (name !== "*") take(target, name);
        else {
          const exported = new Set(exportsOf(tree, target));
          const spellers = dynamic ? [path, ...(takers.get(path) ?? [])] : [path];
          for (const speller of spellers)
            for (const spelled of identifiersOf(tree, speller)) if (exported.has(spelled)) take(target, spelled);
        }
      }
    }
  }
  return [...tree.keys()]
    .sort()
    .map((file) => {
      const types = typeExportsOf(tree, file);
      const unused = (name: string) => name !== "default" && !types.has(name) && !used.get(file)?.has(name);
      return { file, names: exportsOf(tree, file).filter(unused) };
    })
    .filter(({ names }) => names.length > 0);
}
