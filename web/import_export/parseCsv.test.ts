import { describe, expect, it } from "vitest";
import { parseCsv } from "./parseCsv";

describe("parseCsv", () => {
  it.each([
    [
      "LF",
      "a,b\n1,2\n3,4",
      [
        { a: "1", b: "2" },
        { a: "3", b: "4" },
      ],
    ],
    ["CRLF", "a,b\r\n1,2\r\n", [{ a: "1", b: "2" }]],
    [
      "lone CR",
      "a,b\r1,2\r3,4",
      [
        { a: "1", b: "2" },
        { a: "3", b: "4" },
      ],
    ],
    ["quoted comma and line ends", 'a,b\n"x,y","l1\r\nl2\nl3"', [{ a: "x,y", b: "l1\r\nl2\nl3" }]],
    ["doubled quotes", 'a\n"say ""hi"""', [{ a: 'say "hi"' }]],
    ["a quote mid-cell starts quoting there", 'a,b\nab"c,d"e,f', [{ a: "abc,de", b: "f" }]],
    ["byte-order mark", "\uFEFFname\nx", [{ name: "x" }]],
    ["blank rows and blank lines before the header", "\n  ,\t\na\n\n1\n , \n2", [{ a: "1" }, { a: "2" }]],
    [
      "short and long rows",
      "a,b,c\n1\n1,2,3,4",
      [
        { a: "1", b: "", c: "" },
        { a: "1", b: "2", c: "3" },
      ],
    ],
    ["header trimmed and lower-cased, the later duplicate wins", " URL ,Url,Name\nfirst,second,n", [{ url: "second", name: "n" }]],
    ["cells are not trimmed", "a\n  x  ", [{ a: "  x  " }]],
    ["header only", "a,b\n", []],
    ["empty text", "", []],
  ])("%s", (_case, text, records) => {
    expect(parseCsv(text)).toEqual(records);
  });

  it.each([
    ['a,b\n1,"never closed\n2,3\n4,5', 2],
    ['a\n1\n2\n"x""', 4],
    ['a\r\n"b\r\nc"\r\n"open', 4],
  ])("a quote left open is an error naming the line where it opened (%j)", (text, line) => {
    expect(() => parseCsv(text)).toThrow(`The quoted cell that starts on line ${line} is never closed.`);
  });

  it("keeps a column named like an object member as a plain column", () => {
    const [record] = parseCsv("__proto__,constructor\nx,y");
    expect(record.__proto__).toBe("x");
    expect(record.constructor).toBe("y");
  });
});
