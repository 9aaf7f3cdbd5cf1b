import { useState } from "react";
import { ColoredPassword, CopyButton, EyeIcon, EyeOffIcon, FieldRow, IconButton } from "../ui_foundation";

const MASK = "••••••••";

export interface SecretFieldRowProps {
  value: string;
  label: string;
  /** False: masked for good, with neither show nor copy. */
  canView?: boolean;
  /** Coloured password, or plain monospace text that keeps its line breaks. */
  colored?: boolean;
}

export function SecretFieldRow({ value, label, canView = true, colored = true }: SecretFieldRowProps) {
  const [shown, setShown] = useState(false);
  const visible = canView && shown;
  return (
    <FieldRow
      label={label}
      actions={
        canView && (
          <>
            <IconButton label={shown ? "Hide" : "Show"} onClick={() => setShown(!shown)}>
              {shown ? <EyeOffIcon className="size-[18px]" /> : <EyeIcon className="size-[18px]" />}
            </IconButton>
            <CopyButton value={value} label={label} />
          </>
        )
      }
    >
      {!visible ? (
        <span className="tracking-[0.2em]">{MASK}</span>
      ) : colored ? (
        <ColoredPassword value={value} />
      ) : (
        <span className="font-mono break-all whitespace-pre-wrap">{value}</span>
      )}
    </FieldRow>
  );
}
