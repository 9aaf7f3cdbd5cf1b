import { Fragment, useRef, useState } from "react";
import {
  Badge,
  Button,
  confirmDialog,
  errorMessage,
  IconButton,
  LoaderIcon,
  PasswordInput,
  Section,
  SectionBody,
  Select,
  TextInput,
  useAppState,
  useFocusAdded,
} from "../ui_foundation";
import { toHex, utf8Encode } from "../bytes";
import { type DecryptedCipher, type LoginDetails, type LoginUri, sha1 } from "../vault_crypto";
import { URI_MATCH_OPTIONS } from "./editChoices";
import { GeneratorDialog } from "./generator/GeneratorDialog";
import { estimatePasswordStrength } from "../generators";
import { PlusIcon, RegenerateIcon, TrashIcon, WandIcon } from "./icons";

type Exposure = { state: "unchecked" } | { state: "checking" } | { state: "found"; count: number };

export interface LoginEditSectionsProps {
  item: DecryptedCipher;
  login: LoginDetails;
  onChange: (patch: Partial<LoginDetails>) => void;
}

export function LoginEditSections({ item, login, onChange }: LoginEditSectionsProps) {
  const toast = useAppState((s) => s.toast);
  const breachedPasswordCount = useAppState((s) => s.breachedPasswordCount);
  const [target, setTarget] = useState<"username" | "password" | null>(null);
  const [exposure, setExposure] = useState<Exposure>({ state: "unchecked" });
  // The password the running check is for: a result for another one is dropped.
  const checking = useRef<string | null>(null);
  const { newest: newestUri, added: uriAdded } = useFocusAdded<HTMLInputElement>(login.uris.length);

  const setPassword = (password: string) => {
    checking.current = null;
    setExposure({ state: "unchecked" });
    onChange({ password });
  };

  const checkExposure = async () => {
    const password = login.password;
    checking.current = password;
    setExposure({ state: "checking" });
    try {
      const count = await breachedPasswordCount(toHex(await sha1(utf8Encode(password))));
      if (checking.current === password) setExposure({ state: "found", count });
    } catch (error) {
      if (checking.current !== password) return;
      toast(errorMessage(error, "Could not reach Have I Been Pwned"), "error");
      setExposure({ state: "unchecked" });
    }
  };

  const applyGenerated = async (value: string) => {
    if (target === "username") return onChange({ username: value });
    if (!login.password) return setPassword(value);
    const confirmed = await confirmDialog({
      title: "Overwrite password",
      body: "Are you sure you want to overwrite the current password?",
      confirmLabel: "Overwrite",
      risky: true,
    });
    if (confirmed) setPassword(value);
  };

  // A changed address is the one the user typed, which a save vouches for.
  const setUri = (index: number, patch: Partial<LoginUri>) =>
    onChange({
      uris: login.uris.map((entry, i) =>
        i !== index ? entry : patch.uri === undefined ? { ...entry, ...patch } : { uri: patch.uri, match: entry.match },
      ),
    });

  const strength = login.password ? estimatePasswordStrength(login.password, [item.name, login.username]) : null;

  return (
    <>
      <Section title="Login credentials">
        <SectionBody>
          <TextInput
            label="Username"
            value={login.username}
            onChange={(event) => onChange({ username: event.target.value })}
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            end={
              <IconButton label="Generate username" onClick={() => setTarget("username")}>
                <WandIcon className="size-[18px]" />
              </IconButton>
            }
          />
          <div className="flex flex-col gap-2">
            <PasswordInput
              label="Password"
              value={login.password}
              onChange={setPassword}
              disabled={!item.viewPassword}
              revealable={item.viewPassword}
              extra={
                item.viewPassword && (
                  <IconButton label="Generate password" onClick={() => setTarget("password")}>
                    <RegenerateIcon className="size-[18px]" />
                  </IconButton>
                )
              }
            />
            {login.password && (
              <div className="flex flex-wrap items-center gap-2">
                {strength && strength.score < 3 && <Badge tone={strength.score < 2 ? "danger" : "warning"}>{strength.label}</Badge>}
                {exposure.state === "unchecked" && (
                  <Button variant="link" size="sm" type="button" onClick={() => void checkExposure()}>
                    Check if password has been exposed
                  </Button>
                )}
                {exposure.state === "checking" && <LoaderIcon aria-label="Checking" data-busy="" className="size-4 text-muted" />}
                {exposure.state === "found" &&
                  (exposure.count > 0 ? (
                    <Badge tone="danger">Exposed {exposure.count.toLocaleString()} times</Badge>
                  ) : (
                    <Badge tone="success">Not found in known breaches</Badge>
                  ))}
              </div>
            )}
          </div>
          <TextInput
            label="Authenticator key (TOTP)"
            placeholder="otpauth://totp/… or base32 secret"
            value={login.totp}
            onChange={(event) => onChange({ totp: event.target.value })}
            autoCapitalize="off"
            spellCheck={false}
          />
          {login.hasPasskey && <p className="text-xs text-muted">This login has a passkey. Passkeys are kept when you save.</p>}
        </SectionBody>
      </Section>
      <Section title="Autofill options">
        <SectionBody>
          {login.uris.map((entry, index) => (
            <Fragment key={index}>
              {index > 0 && <div className="h-px bg-line/70" />}
              <div className="flex flex-col gap-3">
                <TextInput
                  ref={index === login.uris.length - 1 ? newestUri : undefined}
                  label={login.uris.length > 1 ? `Website (URI) ${index + 1}` : "Website (URI)"}
                  placeholder="https://example.com"
                  type="url"
                  inputMode="url"
                  autoCapitalize="off"
                  value={entry.uri}
                  onChange={(event) => setUri(index, { uri: event.target.value })}
                  end={
                    <IconButton label="Remove website" onClick={() => onChange({ uris: login.uris.filter((_, i) => i !== index) })}>
                      <TrashIcon className="size-[18px]" />
                    </IconButton>
                  }
                />
                <Select
                  label="Match detection"
                  value={entry.match === null ? "" : String(entry.match)}
                  onChange={(event) =>
                    setUri(index, { match: event.target.value === "" ? null : (Number(event.target.value) as LoginUri["match"]) })
                  }
                >
                  {URI_MATCH_OPTIONS.map((option) => (
                    <option key={option.label} value={option.match === null ? "" : String(option.match)}>
                      {option.label}
                    </option>
                  ))}
                </Select>
              </div>
            </Fragment>
          ))}
          <Button
            variant="ghost"
            size="sm"
            type="button"
            className="self-start"
            onClick={() => {
              uriAdded();
              onChange({ uris: [...login.uris, { uri: "", match: null }] });
            }}
          >
            <PlusIcon className="size-4" /> Add website
          </Button>
        </SectionBody>
      </Section>
      <GeneratorDialog
        open={target !== null}
        only={target ?? "password"}
        onClose={() => setTarget(null)}
        onUse={(value) => void applyGenerated(value)}
      />
    </>
  );
}
