import { describe, expect, it } from "vitest";
import { repeatedMember } from "./repeatedMember";

const many = (extra: string) => `{${Array.from({ length: 100 }, (_, i) => `"m${i}":${i}`).join(",")}${extra}}`;

describe("repeatedMember", () => {
  it.each<[string, string, string | null]>([
    ["the same names in sibling and nested objects", `{"a":{"a":1,"b":[{"a":2},{"a":3}]},"b":{"a":"a:"}}`, null],
    ["a value that reads like a name", `{"a":"\\"a\\":","b":["a",":"]}`, null],
    ["names that differ only past an escape", `{"a\\"b":1,"a\\\\b":2}`, null],
    ["a name given twice", `{"a":1,"b":2,"a":3}`, "a"],
    ["a name given twice with spaces around", `{ "a" : 1 ,\n "a"\t: 3 }`, "a"],
    ["a name spelled with an escape the second time", `{"ciphers":[],"\\u0063iphers":[]}`, "ciphers"],
    ["a name beyond ASCII, once escaped", `{"\u00e9t\u00e9":1,"\\u00e9t\\u00e9":2}`, "\u00e9t\u00e9"],
    ["a name given twice in a nested object", `{"list":[{"id":"1"},{"id":"2","name":"x","id":"3"}]}`, "id"],
    ["a name given twice after a closed inner object", `{"a":{"b":1},"a":2}`, "a"],
    ["a name given twice in an object of many", many(`,"m7":1`), "m7"],
    ["an object of many names once each", many(""), null],
  ])("%s", (_case, text, expected) => {
    expect(repeatedMember(text)).toBe(expected);
  });
});
