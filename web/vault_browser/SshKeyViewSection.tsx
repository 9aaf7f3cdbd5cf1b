import { Callout, CopyButton, FieldRow, Section } from "../ui_foundation";
import { type SshKeyDetails, sshKeyChecks } from "../vault_crypto";
import { SecretFieldRow } from "./SecretFieldRow";

// Such a text may be any text of the item, moved there by the server: the private key, say.
const UNVERIFIED_WARNING =
  "A public text of this key was changed outside this app: it is not the public key or fingerprint of this key. " +
  "It is hidden until you show it. Check it before you use it.";

export function SshKeyViewSection({ sshKey }: { sshKey: SshKeyDetails }) {
  const checks = sshKeyChecks(sshKey);
  const publicRow = (label: string, value: string, holds: boolean) =>
    holds ? (
      <FieldRow label={label} actions={<CopyButton value={value} label={label} />}>
        <span className="font-mono text-sm break-all">{value}</span>
      </FieldRow>
    ) : (
      <SecretFieldRow label={`${label} (not verified)`} value={value} colored={false} />
    );
  const changed = (sshKey.publicKey !== "" && !checks.publicKey) || (sshKey.keyFingerprint !== "" && !checks.fingerprint);
  return (
    <Section title="SSH key">
      {changed && (
        <div className="px-4 py-3">
          <Callout tone="warning" title="Key changed outside this app">
            {UNVERIFIED_WARNING}
          </Callout>
        </div>
      )}
      <SecretFieldRow label="Private key" value={sshKey.privateKey} colored={false} />
      {publicRow("Public key", sshKey.publicKey, checks.publicKey || sshKey.publicKey === "")}
      {publicRow("Fingerprint", sshKey.keyFingerprint, checks.fingerprint || sshKey.keyFingerprint === "")}
    </Section>
  );
}
