import { useRef, useState } from "react";
import { Button, confirmDialog, errorMessage, LoaderIcon, Section, SectionBody, TextArea, TextInput, useAppState } from "../ui_foundation";
import type { SshKeyDetails } from "../vault_crypto";
import { NewKeyIcon } from "./icons";
import { ED25519_UNSUPPORTED_MESSAGE, generateSshKeyPair, sshFingerprint } from "./sshKeys";

export interface SshKeyEditSectionProps {
  sshKey: SshKeyDetails;
  onChange: (patch: Partial<SshKeyDetails>) => void;
}

export function SshKeyEditSection({ sshKey, onChange }: SshKeyEditSectionProps) {
  const toast = useAppState((s) => s.toast);
  const [generating, setGenerating] = useState(false);
  // The public key text last typed: a fingerprint is stored only for the text it was computed from.
  const typedPublicKey = useRef<string | null>(null);

  const generate = async () => {
    // A replaced private key is kept nowhere, so it is not replaced without asking.
    if (sshKey.privateKey.trim() !== "") {
      const confirmed = await confirmDialog({
        title: "Replace SSH key",
        body: "This item already has a private key. A new key replaces it, and the old one cannot be recovered.",
        confirmLabel: "Replace",
        danger: true,
      });
      if (!confirmed) return;
    }
    setGenerating(true);
    try {
      typedPublicKey.current = null;
      onChange(await generateSshKeyPair());
    } catch (error) {
      toast(errorMessage(error, ED25519_UNSUPPORTED_MESSAGE), "error");
    } finally {
      setGenerating(false);
    }
  };

  const setPublicKey = (publicKey: string) => {
    typedPublicKey.current = publicKey;
    onChange({ publicKey });
    sshFingerprint(publicKey).then(
      (keyFingerprint) => {
        if (typedPublicKey.current === publicKey) onChange({ keyFingerprint });
      },
      // A key that does not parse keeps the fingerprint it had.
      () => {},
    );
  };

  return (
    <Section
      title="SSH key"
      action={
        <Button variant="link" size="sm" type="button" disabled={generating} onClick={() => void generate()}>
          {generating ? (
            <LoaderIcon aria-hidden="true" data-busy="" className="size-4" />
          ) : (
            <NewKeyIcon aria-hidden="true" className="size-4" />
          )}
          Generate new key
        </Button>
      }
    >
      <SectionBody>
        <TextArea
          label="Private key"
          rows={5}
          spellCheck={false}
          className="[&_textarea]:font-mono [&_textarea]:text-[13px]"
          value={sshKey.privateKey}
          onChange={(event) => onChange({ privateKey: event.target.value })}
        />
        <TextArea
          label="Public key"
          rows={2}
          spellCheck={false}
          value={sshKey.publicKey}
          onChange={(event) => setPublicKey(event.target.value)}
        />
        <TextInput
          label="Fingerprint"
          value={sshKey.keyFingerprint}
          onChange={(event) => onChange({ keyFingerprint: event.target.value })}
        />
      </SectionBody>
    </Section>
  );
}
