import { IconButton } from "./IconButton";
import { CopyIcon } from "./icons";
import { useAppState } from "./useAppState";

export function CopyButton({ value, label }: { value: string; label: string }) {
  const copy = useAppState((state) => state.copy);
  return (
    <IconButton label={`Copy ${label.toLowerCase()}`} onClick={() => void copy(value, label)}>
      <CopyIcon className="size-[18px]" />
    </IconButton>
  );
}
