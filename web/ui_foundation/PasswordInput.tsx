import { useState, type ReactNode } from "react";
import { IconButton } from "./IconButton";
import { EyeIcon, EyeOffIcon } from "./icons";
import { TextInput, type TextInputProps } from "./TextInput";

export interface PasswordInputProps extends Omit<TextInputProps, "value" | "onChange" | "type" | "end"> {
  value: string;
  onChange: (value: string) => void;
  extra?: ReactNode;
}

export function PasswordInput({ value, onChange, extra, autoComplete = "off", ...rest }: PasswordInputProps) {
  const [shown, setShown] = useState(false);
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
          <IconButton label={shown ? "Hide" : "Show"} onClick={() => setShown(!shown)}>
            {shown ? <EyeOffIcon className="size-[18px]" /> : <EyeIcon className="size-[18px]" />}
          </IconButton>
          {extra}
        </>
      }
    />
  );
}
