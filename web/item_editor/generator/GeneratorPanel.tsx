import { useEffect, useRef, useState } from "react";
import type { GeneratorSettings } from "../../app_state";
import { Button, ColoredPassword, CopyIcon, IconButton, SegmentedControl, useAppState } from "../../ui_foundation";
import { RegenerateIcon } from "../icons";
import { generateValue, type GeneratorMode, type GeneratorOnly, MODE_LABELS, offeredModes, startingMode } from "./generatorRules";
import { PassphraseOptions } from "./PassphraseOptions";
import { PasswordOptions } from "./PasswordOptions";
import { UsernameOptions } from "./UsernameOptions";

export interface GeneratorPanelProps {
  only?: GeneratorOnly;
  /** Given: the copy button becomes a use button that hands the value over. */
  onUse?: (value: string) => void;
}

/**
 * The options live in the settings' generator record; each change is saved at
 * once and, like a change of mode or of the account's e-mail, draws a new value.
 */
export function GeneratorPanel({ only, onUse }: GeneratorPanelProps) {
  const generator = useAppState((s) => s.settings.generator);
  const accountEmail = useAppState((s) => s.account?.email ?? "");
  const updateSettings = useAppState((s) => s.updateSettings);
  const addGeneratorHistory = useAppState((s) => s.addGeneratorHistory);
  const copy = useAppState((s) => s.copy);
  const [mode, setMode] = useState<GeneratorMode>(() => startingMode(only, generator.type));
  const [value, setValue] = useState(() => generateValue(mode, generator, accountEmail));
  const [draws, setDraws] = useState(0);

  // The first value is drawn with the state above; later ones follow each saved record.
  const drawn = useRef(false);
  useEffect(() => {
    if (!drawn.current) {
      drawn.current = true;
      return;
    }
    setValue(generateValue(mode, generator, accountEmail));
  }, [mode, generator, accountEmail, draws]);

  const save = (next: GeneratorSettings) => updateSettings({ generator: next });
  const chooseMode = (next: GeneratorMode) => {
    setMode(next);
    save({ ...generator, type: next });
  };

  const modes = offeredModes(only);
  const copyLabel = MODE_LABELS[mode];
  const use = () => {
    if (!value) return;
    addGeneratorHistory(value);
    if (onUse) onUse(value);
    else void copy(value, copyLabel);
  };

  return (
    <div className="flex flex-col gap-5">
      {modes.length > 1 && (
        <SegmentedControl
          label="Generator type"
          value={mode}
          options={modes.map((m) => ({ value: m, label: MODE_LABELS[m] }))}
          onChange={chooseMode}
        />
      )}
      <div className="flex items-center gap-2 rounded-lg border border-line bg-surface px-4 py-3">
        <div data-testid="generated-value" className="min-h-7 min-w-0 flex-1 text-lg">
          {mode === "username" ? (
            value ? (
              <span className="font-mono break-all">{value}</span>
            ) : (
              <span className="text-sm text-muted">Enter the required fields</span>
            )
          ) : (
            <ColoredPassword value={value} />
          )}
        </div>
        <IconButton label="Regenerate" onClick={() => setDraws((n) => n + 1)}>
          <RegenerateIcon className="size-5" />
        </IconButton>
        {!onUse && (
          <IconButton label="Copy" onClick={use}>
            <CopyIcon className="size-5" />
          </IconButton>
        )}
      </div>
      {onUse && (
        // The dialog's answer is the value shown, so its button takes the focus rather than the options.
        <Button block disabled={!value} onClick={use} data-autofocus>
          Use this {mode === "username" ? "username" : mode}
        </Button>
      )}
      {mode === "password" && (
        <PasswordOptions
          options={generator.password}
          onPatch={(patch) => save({ ...generator, password: { ...generator.password, ...patch } })}
        />
      )}
      {mode === "passphrase" && (
        <PassphraseOptions
          options={generator.passphrase}
          onPatch={(patch) => save({ ...generator, passphrase: { ...generator.passphrase, ...patch } })}
        />
      )}
      {mode === "username" && (
        <UsernameOptions
          options={generator.username}
          accountEmail={accountEmail}
          onPatch={(patch) => save({ ...generator, username: { ...generator.username, ...patch } })}
        />
      )}
    </div>
  );
}
