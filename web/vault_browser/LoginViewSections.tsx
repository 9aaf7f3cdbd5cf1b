import { openExternalUrl } from "../app_state";
import { CopyButton, errorMessage, FieldRow, formatDateTime, IconButton, Section, useAppState } from "../ui_foundation";
import type { DecryptedCipher, LoginDetails } from "../vault_crypto";
import { CopyRow } from "./CopyRow";
import { ExposedPasswordCheck } from "./ExposedPasswordCheck";
import { LaunchIcon } from "./icons";
import { canLaunchUri } from "../vault_items";
import { SecretFieldRow } from "./SecretFieldRow";
import { TotpFieldRow } from "./TotpFieldRow";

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
          {login.uris.map(({ uri }, index) => (
            <FieldRow
              key={index}
              label="Website"
              actions={
                <>
                  {canLaunchUri(uri) && (
                    <IconButton
                      label="Launch"
                      onClick={() => void openExternalUrl(uri).catch((error) => toast(errorMessage(error), "error"))}
                    >
                      <LaunchIcon className="size-[18px]" />
                    </IconButton>
                  )}
                  <CopyButton value={uri} label="Website" />
                </>
              }
            >
              <span className="break-all">{uri}</span>
            </FieldRow>
          ))}
        </Section>
      )}
    </>
  );
}
