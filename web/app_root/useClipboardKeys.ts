import { useEffect } from "react";

// The keys of the web view's copy and cut. With nothing selected the web
// view still writes the clipboard, with nothing a desktop program can read,
// so what the clipboard held is gone.
function copiesOrCuts(event: KeyboardEvent): boolean {
  const key = (event.key ?? "").toLowerCase();
  if (event.altKey || event.metaKey) return false;
  if (event.ctrlKey) return key === "c" || key === "x" || key === "insert";
  return event.shiftKey && key === "delete";
}

function nothingSelected(): boolean {
  const active = document.activeElement;
  if ((active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement) && active.selectionStart !== null) {
    return active.selectionStart === active.selectionEnd;
  }
  return (window.getSelection()?.toString() ?? "") === "";
}

export function keepClipboardOnEmptyCopy(event: KeyboardEvent): void {
  if (copiesOrCuts(event) && nothingSelected()) event.preventDefault();
}

// On every screen, the login and lock screens too.
export function useClipboardKeys(): void {
  useEffect(() => {
    window.addEventListener("keydown", keepClipboardOnEmptyCopy);
    return () => window.removeEventListener("keydown", keepClipboardOnEmptyCopy);
  }, []);
}
