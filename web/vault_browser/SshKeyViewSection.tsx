import { CopyButton, FieldRow, Section } from "../ui_foundation";
import type { SshKeyDetails } from "../vault_crypto";
import { SecretFieldRow } from "./SecretFieldRow";

export function SshKeyViewSection({ sshKey }: { sshKey: SshKeyDetails }) {
  return (
    <Section title="SSH key">
      <SecretFieldRow label="Private key" value={sshKey.privateKey} colored={false} />
      <FieldRow label="Public key" actions={<CopyButton value={sshKey.publicKey} label="Public key" />}>
        <span className="font-mono text-sm break-all">{sshKey.publicKey}</span>
      </FieldRow>
      <FieldRow label="Fingerprint" actions={<CopyButton value={sshKey.keyFingerprint} label="Fingerprint" />}>
        <span className="font-mono text-sm break-all">{sshKey.keyFingerprint}</span>
      </FieldRow>
    </Section>
  );
}
