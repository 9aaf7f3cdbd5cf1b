// Checks that a JSON body has the shape a route expects. A body of the wrong
// shape is refused before the handler looks at it (422), the way a typed
// deserialiser would: missing required members, wrong types, non-integers.
import { parseRfc3339 } from "./dates.ts";
import { unprocessable } from "./errors.ts";

type Kind = "string" | "integer" | "boolean" | "array" | "object" | "numstr" | "date" | "any";
export type Field = Kind | `${Kind}?`;
export type Shape = Record<string, Field>;

// Bodies are free-form JSON; handlers read the members the shape vouched for.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Body = Record<string, any>;

function fits(kind: Kind, value: unknown): boolean {
  switch (kind) {
    case "string":
      return typeof value === "string";
    case "integer":
      return typeof value === "number" && Number.isInteger(value);
    case "boolean":
      return typeof value === "boolean";
    case "array":
      return Array.isArray(value);
    case "object":
      return typeof value === "object" && value !== null && !Array.isArray(value);
    case "numstr":
      return (typeof value === "number" && Number.isInteger(value)) || (typeof value === "string" && /^-?\d+$/.test(value.trim()));
    case "date":
      return parseRfc3339(value) !== null;
    case "any":
      return true;
  }
}

export function checkShape(value: unknown, shape: Shape): Body {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw unprocessable();
  const body = value as Body;
  for (const [name, field] of Object.entries(shape)) {
    const optional = field.endsWith("?");
    const kind = (optional ? field.slice(0, -1) : field) as Kind;
    const member = body[name];
    if (member === undefined || member === null) {
      if (!optional) throw unprocessable();
      continue;
    }
    if (!fits(kind, member)) throw unprocessable();
  }
  return body;
}

/** An optional number-or-string member as an integer. */
export function numberOrNull(value: unknown): number | null {
  if (value === undefined || value === null) return null;
  return typeof value === "number" ? value : Number.parseInt(String(value).trim(), 10);
}
