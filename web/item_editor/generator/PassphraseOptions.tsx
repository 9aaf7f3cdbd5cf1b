import { useId } from "react";
import { Divider, FIELD_CLASSES, NumberStepper, Section, ToggleRow } from "../../ui_foundation";
import type { PassphraseGeneratorOptions } from "../../generators";

export interface PassphraseOptionsProps {
  options: PassphraseGeneratorOptions;
  onPatch: (patch: Partial<PassphraseGeneratorOptions>) => void;
}

export function PassphraseOptions({ options, onPatch }: PassphraseOptionsProps) {
  const separatorId = useId();
  return (
    <Section title="Options">
      <NumberStepper label="Number of words" value={options.numWords} min={3} max={20} onChange={(numWords) => onPatch({ numWords })} />
      <Divider />
      <div className="flex items-center gap-2 px-4 py-2.5">
        <label htmlFor={separatorId} className="min-w-0 flex-1 text-[15px]">
          Word separator
        </label>
        <input
          id={separatorId}
          maxLength={1}
          value={options.wordSeparator}
          onChange={(event) => onPatch({ wordSeparator: event.target.value })}
          className={FIELD_CLASSES + " !w-16 text-center font-mono"}
        />
      </div>
      <Divider />
      <ToggleRow label="Capitalize" checked={options.capitalize} onChange={(capitalize) => onPatch({ capitalize })} />
      <ToggleRow label="Include number" checked={options.includeNumber} onChange={(includeNumber) => onPatch({ includeNumber })} />
    </Section>
  );
}
