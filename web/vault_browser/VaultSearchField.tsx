import { useEffect, useRef, useState } from "react";
import { CloseIcon } from "../ui_foundation/icons";
import { SearchIcon } from "./icons";

export interface VaultSearchFieldProps {
  /** The search of the address (`q`). */
  search: string;
  placeholder: string;
  /** Puts a typed text into the address. */
  onSearch(text: string): void;
  onFocus(): void;
}

/**
 * The vault list's search field. It keeps its own text, so a keystroke draws
 * the field alone at once; the screen and its list follow the address, which
 * the router updates in a transition that gives way to the field's frame.
 */
export function VaultSearchField({ search, placeholder, onSearch, onFocus }: VaultSearchFieldProps) {
  // The address follows the keystrokes a moment later, one by one, and a field
  // fed from the address would fall back to an earlier text and drop the keys
  // typed since. Only a change of `q` that the field did not make (clearing it
  // by a filter, say) replaces the field's text.
  const [text, setText] = useState(search);
  const typed = useRef<string[]>([]);
  useEffect(() => {
    const at = typed.current.indexOf(search);
    if (at >= 0) {
      typed.current = typed.current.slice(at + 1);
      return;
    }
    typed.current = [];
    setText(search);
  }, [search]);
  const type = (next: string) => {
    typed.current.push(next);
    setText(next);
    onSearch(next);
  };

  return (
    <label className="flex h-10 items-center gap-2 rounded-full border border-line bg-surface px-3 focus-within:border-primary">
      <SearchIcon className="size-4 shrink-0 text-muted" aria-hidden="true" />
      <input
        type="text"
        value={text}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => type(event.target.value)}
        onFocus={onFocus}
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        className="min-w-0 flex-1 bg-transparent text-base text-fg outline-none placeholder:text-muted/70 md:text-[15px]"
      />
      {text && (
        <button
          type="button"
          aria-label="Clear search"
          title="Clear search"
          onClick={() => type("")}
          className="text-muted hover:text-primary"
        >
          <CloseIcon className="size-4" />
        </button>
      )}
    </label>
  );
}
