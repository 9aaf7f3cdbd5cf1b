import { useState, type ReactNode } from "react";
import { IconButton } from "./IconButton";
import { EyeIcon, EyeOffIcon } from "./icons";
import { TextInput, type TextInputProps } from "./TextInput";

export interface PasswordInputProps extends Omit<TextInputProps, "value" | "onChange" | "type" | "end"> {
  value: string;
  onChange: (value: string) => void;
  extra?: ReactNode;
  /** False: the text stays masked, whatever Show is pressed (the user may not see it). */
  revealable?: boolean;
}

export function PasswordInput({ value, onChange, extra, autoComplete = "off", revealable = true, ...rest }: PasswordInputProps) {
  const [shownByUser, setShown] = useState(false);
  const shown = shownByUser && revealable;
  return (
    <TextInput
      {...rest}
      type={shown ? "text" : "password"}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      autoComplete={autoComplete}
      autoCapitalize="off"
      autoCorrect="off"
      spellCheck={false}
      end={
        <>
          <IconButton label={shown ? "Hide" : "Show"} disabled={!revealable} onClick={() => setShown(!shown)}>
            {shown ? <EyeOffIcon className="size-[18px]" /> : <EyeIcon className="size-[18px]" />}
          </IconButton>
          {extra}
        </>
      }
    />
  );
}
