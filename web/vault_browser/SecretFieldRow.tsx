import { useState } from "react";
import { ColoredPassword } from "../ui_foundation/ColoredPassword";
import { CopyButton } from "../ui_foundation/CopyButton";
import { IconButton } from "../ui_foundation/IconButton";
import { EyeIcon, EyeOffIcon } from "../ui_foundation/icons";
import { FieldRow } from "../ui_foundation/Section";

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
