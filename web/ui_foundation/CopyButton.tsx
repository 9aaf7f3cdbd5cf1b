import { appStore } from "../app_state";
import { IconButton } from "./IconButton";
import { CopyIcon } from "./icons";

export function CopyButton({ value, label }: { value: string; label: string }) {
  return (
    <IconButton label={`Copy ${label.toLowerCase()}`} onClick={() => void appStore.getState().copy(value, label)}>
      <CopyIcon className="size-[18px]" />
    </IconButton>
  );
}
