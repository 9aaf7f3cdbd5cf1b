import { Select } from "../ui_foundation";
import { optionFromKey, optionKey, type SettingOption } from "./settingsOptions";

export interface SettingsSelectProps<T extends string | number | null> {
  label: string;
  options: readonly SettingOption<T>[];
  value: T;
  onChange: (value: T) => void;
}

/** A choice of one setting, inside a section's row. */
export function SettingsSelect<T extends string | number | null>({ label, options, value, onChange }: SettingsSelectProps<T>) {
  return (
    <div className="px-4 py-3">
      <Select label={label} value={optionKey(value)} onChange={(event) => onChange(optionFromKey(options, event.target.value))}>
        {options.map((option) => (
          <option key={optionKey(option.value)} value={optionKey(option.value)}>
            {option.label}
          </option>
        ))}
      </Select>
    </div>
  );
}
