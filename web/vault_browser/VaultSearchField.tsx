import { type KeyboardEvent, useEffect, useRef, useState } from "react";
import { SearchInput, useTakeLostFocus } from "../ui_foundation";

export interface VaultSearchFieldProps {
  /** The search of the address (`q`). */
  search: string;
  placeholder: string;
  /** Puts a typed text into the address. */
  onSearch(text: string): void;
  onFocus(): void;
  /** Down: the focus goes on into the list. */
  onDown(): void;
}

/**
 * The vault list's search field. It keeps its own text, so a keystroke draws
 * the field alone at once; the screen and its list follow the address, which
 * the router updates in a transition that gives way to the field's frame.
 */
export function VaultSearchField({ search, placeholder, onSearch, onFocus, onDown }: VaultSearchFieldProps) {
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
  // After log-in or unlock the vault's first keystroke is a search.
  const field = useRef<HTMLInputElement>(null);
  useTakeLostFocus(field);
  const type = (next: string) => {
    typed.current.push(next);
    setText(next);
    onSearch(next);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      onDown();
    } else if (event.key === "Escape" && text !== "") {
      event.preventDefault();
      type("");
    }
  };

  return <SearchInput ref={field} value={text} placeholder={placeholder} onChange={type} onFocus={onFocus} onKeyDown={onKeyDown} />;
}
