// The CSV reader of every CSV import: records keyed by the header's names.

export type CsvRecord = Record<string, string>;

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

/**
 * The rows of the text, cells untrimmed; a quote left open is an error, never a swallowed rest of the file.
 * A quote opens a quoted cell only as the cell's first character; anywhere else it is text, as spreadsheets
 * read it: a password `pa"ss` in an unquoted cell must not take the rows after it along.
 */
export function parseCsvRows(text: string): string[][] {
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let inQuotes = false;
  let cellStart = true;
  let line = 1;
  let quoteLine = 0;
  const length = text.length;
  let i = 0;
  while (i < length) {
    const code = text.charCodeAt(i);
    if (inQuotes) {
      if (code === QUOTE) {
        if (text.charCodeAt(i + 1) === QUOTE) {
          cell += '"';
          i += 2;
        } else {
          inQuotes = false;
          i += 1;
        }
        continue;
      }
      // A run of ordinary characters is taken in one piece.
      let end = text.indexOf('"', i);
      if (end < 0) end = length;
      const run = text.slice(i, end);
      line += countLineEnds(run);
      cell += run;
      i = end;
      continue;
    }
    if (code === QUOTE && cellStart) {
      inQuotes = true;
      cellStart = false;
      quoteLine = line;
      i += 1;
    } else if (code === COMMA) {
      row.push(cell);
      cell = "";
      cellStart = true;
      i += 1;
    } else if (code === LF || code === CR) {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = "";
      cellStart = true;
      i += code === CR && text.charCodeAt(i + 1) === LF ? 2 : 1;
      line += 1;
    } else {
      let end = i + 1;
      while (end < length) {
        const next = text.charCodeAt(end);
        if (next === COMMA || next === LF || next === CR) break;
        end += 1;
      }
      cell += text.slice(i, end);
      cellStart = false;
      i = end;
    }
  }
  if (inQuotes) throw new Error(`The quoted cell that starts on line ${quoteLine} is never closed.`);
  if (cell !== "" || row.length > 0) {
    row.push(cell);
    rows.push(row);
  }
  return rows.filter((cells) => cells.some((value) => value.trim() !== ""));
}

function countLineEnds(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === LF) count += 1;
    else if (code === CR && text.charCodeAt(i + 1) !== LF) count += 1;
  }
  return count;
}

export function parseCsv(text: string): CsvRecord[] {
  const rows = parseCsvRows(text);
  if (rows.length === 0) return [];
  const header = rows[0].map((name) => name.trim().toLowerCase());
  const records: CsvRecord[] = [];
  for (let r = 1; r < rows.length; r++) {
    const cells = rows[r];
    // No prototype: a column named "constructor" or "__proto__" is just a column.
    const record: CsvRecord = Object.create(null);
    for (let c = 0; c < header.length; c++) record[header[c]] = cells[c] ?? "";
    records.push(record);
  }
  return records;
}
