// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { keepClipboardOnEmptyCopy } from "./useClipboardKeys";

afterEach(() => {
  document.body.innerHTML = "";
  getSelection()?.removeAllRanges();
});

/** A text field holding "secret text", its selection from `start` to `end`, focused. */
function fieldWithSelection(start: number, end: number): void {
  const input = document.createElement("input");
  input.value = "secret text";
  document.body.append(input);
  input.focus();
  input.setSelectionRange(start, end);
}

function pageTextSelected(): void {
  const text = document.createElement("p");
  text.textContent = "saver";
  document.body.append(text);
  const range = document.createRange();
  range.selectNodeContents(text);
  getSelection()?.addRange(range);
}

describe("a copy or cut key", () => {
  it.each<[string, KeyboardEventInit, () => void, boolean]>([
    ["Ctrl+C, nothing selected", { key: "c", ctrlKey: true }, () => {}, true],
    ["Ctrl+X, nothing selected", { key: "x", ctrlKey: true }, () => {}, true],
    ["Ctrl+Insert, nothing selected", { key: "Insert", ctrlKey: true }, () => {}, true],
    ["Shift+Delete, nothing selected", { key: "Delete", shiftKey: true }, () => {}, true],
    ["Ctrl+C in a field with its caret only", { key: "c", ctrlKey: true }, () => fieldWithSelection(3, 3), true],
    ["Ctrl+C in a field with a selection", { key: "c", ctrlKey: true }, () => fieldWithSelection(0, 6), false],
    ["Ctrl+C over selected page text", { key: "c", ctrlKey: true }, pageTextSelected, false],
    ["Ctrl+V, nothing selected", { key: "v", ctrlKey: true }, () => {}, false],
    ["Delete, nothing selected", { key: "Delete" }, () => {}, false],
  ])("%s: held back %s", (_case, init, arrange, heldBack) => {
    arrange();
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    keepClipboardOnEmptyCopy(event);
    expect(event.defaultPrevented).toBe(heldBack);
  });
});
