import { openExternalUrl } from "../app_state";
import { Callout, CopyButton, errorMessage, FieldRow, formatDateTime, IconButton, Section, useAppState } from "../ui_foundation";
import type { DecryptedCipher, LoginDetails } from "../vault_crypto";
import { CopyRow } from "./CopyRow";
import { ExposedPasswordCheck } from "./ExposedPasswordCheck";
import { LaunchIcon } from "./icons";
import { canLaunchUri } from "../vault_items";
import { SecretFieldRow } from "./SecretFieldRow";
import { TotpFieldRow } from "./TotpFieldRow";

// Such an address may be any text of the item, moved there by the server: a password, say.
const UNVERIFIED_WARNING =
  "A website address of this item was changed outside this app: it does not match the checksum saved with it. " +
  "It is not opened and no icon is fetched for it. Check it before you use it.";

export function LoginViewSections({ item, login }: { item: DecryptedCipher; login: LoginDetails }) {
  const toast = useAppState((s) => s.toast);
  const hasCredentials = login.username || login.password || login.totp || login.hasPasskey;
  return (
    <>
      {hasCredentials && (
        <Section title="Login credentials">
          {login.username && <CopyRow label="Username" value={login.username} />}
          {login.password && <SecretFieldRow label="Password" value={login.password} canView={item.viewPassword} />}
          {login.password && item.viewPassword && <ExposedPasswordCheck password={login.password} />}
          {login.hasPasskey && <FieldRow label="Passkey">Created {formatDateTime(item.creationDate)}</FieldRow>}
          {login.totp && <TotpFieldRow text={login.totp} />}
        </Section>
      )}
      {login.uris.length > 0 && (
        <Section title="Autofill options">
          {login.uris.some((entry) => !entry.verified) && (
            <div className="px-4 py-3">
              <Callout tone="warning" title="Website changed outside this app">
                {UNVERIFIED_WARNING}
              </Callout>
            </div>
          )}
          {login.uris.map((entry, index) => (
            <FieldRow
              key={index}
              label={entry.verified ? "Website" : "Website (not verified)"}
              actions={
                <>
                  {canLaunchUri(entry) && (
                    <IconButton
                      label="Launch"
                      onClick={() => void openExternalUrl(entry.uri).catch((error) => toast(errorMessage(error), "error"))}
                    >
                      <LaunchIcon className="size-[18px]" />
                    </IconButton>
                  )}
                  <CopyButton value={entry.uri} label="Website" />
                </>
              }
            >
              <span className="break-all">{entry.uri}</span>
            </FieldRow>
          ))}
        </Section>
      )}
    </>
  );
}
