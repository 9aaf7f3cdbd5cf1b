import { Checkbox, Divider, NumberField, NumberStepper, Section, ToggleRow } from "../../ui_foundation";
import type { PasswordGeneratorOptions } from "../../generators";
import { CHARACTER_CLASSES, type CharacterClass, characterClassPatch, lockedClass } from "./generatorRules";

const MIN_LENGTH = 5;
const MAX_LENGTH = 128;
const CLASS_LABELS: Record<CharacterClass, string> = { uppercase: "A-Z", lowercase: "a-z", numbers: "0-9", special: "!@#$%^&*" };

export interface PasswordOptionsProps {
  options: PasswordGeneratorOptions;
  onPatch: (patch: Partial<PasswordGeneratorOptions>) => void;
}

export function PasswordOptions({ options, onPatch }: PasswordOptionsProps) {
  const locked = lockedClass(options);
  return (
    <Section title="Options">
      <div className="flex flex-col gap-2 px-4 py-3">
        <label htmlFor="generator-length" className="text-[13px] font-semibold">
          Length
        </label>
        <NumberField
          id="generator-length"
          value={options.length}
          min={MIN_LENGTH}
          max={MAX_LENGTH}
          onChange={(length) => onPatch({ length })}
        />
        <input
          type="range"
          aria-label="Length slider"
          min={MIN_LENGTH}
          max={MAX_LENGTH}
          value={options.length}
          onChange={(event) => onPatch({ length: Number(event.target.value) })}
          className="w-full accent-primary"
        />
      </div>
      <Divider />
      <div className="px-4 py-3">
        <p className="mb-1 text-[13px] font-semibold">Include</p>
        <div className="grid grid-cols-2 gap-1 sm:grid-cols-4">
          {CHARACTER_CLASSES.map((name) => (
            <Checkbox
              key={name}
              checked={options[name]}
              disabled={locked === name}
              label={<span className="font-mono">{CLASS_LABELS[name]}</span>}
              onChange={(on) => onPatch(characterClassPatch(options, name, on))}
            />
          ))}
        </div>
      </div>
      <Divider />
      <NumberStepper
        label="Minimum numbers"
        value={options.minNumbers}
        min={0}
        max={9}
        onChange={(minNumbers) => onPatch({ minNumbers })}
      />
      <NumberStepper
        label="Minimum special"
        value={options.minSpecial}
        min={0}
        max={9}
        onChange={(minSpecial) => onPatch({ minSpecial })}
      />
      <Divider />
      <ToggleRow
        label="Avoid ambiguous characters"
        checked={options.avoidAmbiguous}
        onChange={(avoidAmbiguous) => onPatch({ avoidAmbiguous })}
      />
    </Section>
  );
}
