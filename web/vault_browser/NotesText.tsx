import { useState } from "react";
import { Button } from "../ui_foundation";

// Notes are drawn a part at a time: a server may send megabytes of them, and
// the web view lays out a long text in one go, holding the window for as
// long as that takes (ten megabytes: over a minute).
const PART_CHARACTERS = 20_000;

/**
 * The first `length` characters of `notes` or fewer: cut after a line break
 * in the part's second half when there is one, and never between the two
 * halves of a character.
 */
export function notesPart(notes: string, length: number): string {
  if (notes.length <= length) return notes;
  let end = length;
  const lineEnd = notes.lastIndexOf("\n", end - 1);
  if (lineEnd >= end / 2) end = lineEnd + 1;
  const code = notes.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  return notes.slice(0, end);
}

/** An item's notes, a part of them at a time; the rest on request. */
export function NotesText({ notes }: { notes: string }) {
  const [wanted, setWanted] = useState(PART_CHARACTERS);
  const part = notesPart(notes, wanted);
  const count = (n: number) => n.toLocaleString("en-US");
  return (
    <>
      <span className="whitespace-pre-wrap">{part}</span>
      {part.length < notes.length && (
        <span className="mt-2 flex flex-wrap items-center gap-x-3 text-sm text-muted">
          {`Showing ${count(part.length)} of ${count(notes.length)} characters.`}
          <Button variant="link" size="sm" onClick={() => setWanted(part.length + PART_CHARACTERS)}>
            Show more
          </Button>
        </span>
      )}
    </>
  );
}
