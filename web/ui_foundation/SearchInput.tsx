import type { KeyboardEvent, Ref } from "react";
import { CloseIcon, SearchIcon } from "./icons";

export interface SearchInputProps {
  value: string;
  /** Also the field's accessible name. */
  placeholder: string;
  onChange(text: string): void;
  onFocus?(): void;
  onKeyDown?(event: KeyboardEvent<HTMLInputElement>): void;
  ref?: Ref<HTMLInputElement>;
}

/** A rounded search field with its icon and a button that clears it. */
export function SearchInput({ value, placeholder, onChange, onFocus, onKeyDown, ref }: SearchInputProps) {
  return (
    <label className="flex h-10 items-center gap-2 rounded-full border border-line bg-surface px-3 focus-within:border-primary">
      <SearchIcon className="size-4 shrink-0 text-muted" aria-hidden="true" />
      <input
        ref={ref}
        type="text"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onFocus={onFocus}
        onKeyDown={onKeyDown}
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        className="min-w-0 flex-1 bg-transparent text-base text-fg outline-none placeholder:text-muted/70 md:text-[15px]"
      />
      {value && (
        <button
          type="button"
          aria-label="Clear search"
          title="Clear search"
          onClick={() => onChange("")}
          className="text-muted hover:text-primary"
        >
          <CloseIcon className="size-4" />
        </button>
      )}
    </label>
  );
}
