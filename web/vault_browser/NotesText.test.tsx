// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { NotesText, notesPart } from "./NotesText";

afterEach(cleanup);

describe("notesPart", () => {
  it.each([
    ["short notes whole", "one\ntwo", 20, "one\ntwo"],
    ["after the last line break in the part's second half", "aaaa\nbbbb\ncccc", 12, "aaaa\nbbbb\n"],
    ["at the length when the only line break is early", "a\nbbbbbbbbbb", 8, "a\nbbbbbb"],
    ["before a character that would be halved", "abc\u{1F511}def", 4, "abc"],
  ])("keeps %s", (_case, notes, length, part) => {
    expect(notesPart(notes, length)).toBe(part);
  });
});

describe("NotesText", () => {
  it("draws a long text a part at a time, more on request", () => {
    const notes = "x".repeat(50_000);
    render(<NotesText notes={notes} />);
    const drawn = () => screen.getByText(/^x+$/).textContent!.length;
    expect(drawn()).toBe(20_000);
    expect(screen.getByText("Showing 20,000 of 50,000 characters.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show more" }));
    fireEvent.click(screen.getByRole("button", { name: "Show more" }));
    expect(drawn()).toBe(50_000);
    expect(screen.queryByRole("button", { name: "Show more" })).toBeNull();
  });
});
