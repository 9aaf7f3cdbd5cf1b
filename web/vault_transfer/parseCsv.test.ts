import { describe, expect, it } from "vitest";
import { parseCsv, parseCsvRows } from "./parseCsv";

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
    ["a quote mid-cell is text", 'a,b\nab"c,d"e,f', [{ a: 'ab"c', b: 'd"e' }]],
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

  // The rows as Python's csv.reader reads the same text (io.StringIO(text, newline="")).
  it.each([
    [
      'a,b,c\nA,alice,pa"ss1\nB,bob,pa"ss2\nC,carol,pw3',
      [
        ["a", "b", "c"],
        ["A", "alice", 'pa"ss1'],
        ["B", "bob", 'pa"ss2'],
        ["C", "carol", "pw3"],
      ],
    ],
    ['a\nsay "hi"', [["a"], ['say "hi"']]],
    [
      'a,b\nx"",y',
      [
        ["a", "b"],
        ['x""', "y"],
      ],
    ],
    [
      'a,b\n ""x"", y',
      [
        ["a", "b"],
        [' ""x""', " y"],
      ],
    ],
    [
      'a,b\n"ab"cd,e',
      [
        ["a", "b"],
        ["abcd", "e"],
      ],
    ],
    [
      'a,b\n"ab"c"d,e',
      [
        ["a", "b"],
        ['abc"d', "e"],
      ],
    ],
    [
      'a,b\n"x""y",z',
      [
        ["a", "b"],
        ['x"y', "z"],
      ],
    ],
    [
      'a,b\n"",""""',
      [
        ["a", "b"],
        ["", '"'],
      ],
    ],
    [
      'a,b\n"l1\r\nl2",x"\r\ny,z',
      [
        ["a", "b"],
        ["l1\r\nl2", 'x"'],
        ["y", "z"],
      ],
    ],
    ['a\r"b\rc"\rd"e', [["a"], ["b\rc"], ['d"e']]],
  ])("reads %j as Python's csv module does", (text, rows) => {
    expect(parseCsvRows(text)).toEqual(rows);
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
