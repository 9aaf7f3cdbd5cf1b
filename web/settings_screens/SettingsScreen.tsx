import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { APP_NAME, CLIENT_VERSION } from "../server_api";
import { Avatar, ListRow, Page, PageContent, PageHeader, Section, serverAddressText, ServerIcon, useAppState } from "../ui_foundation";
import { AccountSecuritySection, type SecurityDialog } from "./AccountSecuritySection";
import { ChangeMasterPasswordDialog } from "./ChangeMasterPasswordDialog";
import { deleteAccount } from "./deleteAccount";
import { FingerprintPhraseDialog } from "./FingerprintPhraseDialog";
import { ExternalLinkIcon, InfoIcon, PaletteIcon, TrashIcon } from "./icons";
import { MyAccountDialog } from "./MyAccountDialog";
import { SetPinDialog } from "./SetPinDialog";
import { AppearanceSection, OtherSection, VaultSection } from "./VaultSections";
import { useOutsideLinks } from "./webVault";

const SERVER_SOURCE_URL = "https://github.com/dani-garcia/vaultwarden";

type OpenDialog = SecurityDialog | "account" | null;

function AccountCard({ onOpen }: { onOpen: () => void }) {
  const account = useAppState((state) => state.account);
  if (!account) return null;
  return (
    <button
      type="button"
      onClick={onOpen}
      className="flex w-full items-center gap-4 rounded-lg border border-line bg-surface px-4 py-3 text-left hover:bg-surface-2"
    >
      <Avatar name={account.name} email={account.email} color={account.avatarColor} size={48} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate font-bold text-fg">{account.name || account.email}</span>
        <span className="truncate text-sm text-muted">{account.email}</span>
        <span className="flex items-center gap-1 truncate text-xs text-muted">
          <ServerIcon aria-hidden="true" className="size-3 shrink-0" /> {serverAddressText(account.serverUrl)}
        </span>
      </span>
    </button>
  );
}

/** The server's own release; none until it has answered, and none when it cannot be read. */
function useServerVersion(): string | null {
  const serverVersion = useAppState((state) => state.serverVersion);
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let shown = true;
    serverVersion().then(
      (answer) => shown && setVersion(answer),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, [serverVersion]);
  return version;
}

function AboutSection() {
  const serverUrl = useAppState((state) => state.account?.serverUrl ?? "");
  const version = useServerVersion();
  const { openInWebVault, openOutside } = useOutsideLinks();
  return (
    <Section title="About">
      <ListRow icon={<InfoIcon className="size-5" />} title={`${APP_NAME} client`} subtitle={`Version ${CLIENT_VERSION}`} />
      <ListRow
        icon={<ServerIcon className="size-5" />}
        title="Server"
        subtitle={serverUrl + (version ? ` · Vaultwarden ${version}` : "")}
      />
      <ListRow icon={<ExternalLinkIcon className="size-5" />} title="Open web vault" onClick={() => openInWebVault()} />
      <ListRow icon={<PaletteIcon className="size-5" />} title="Vaultwarden on GitHub" onClick={() => openOutside(SERVER_SOURCE_URL)} />
    </Section>
  );
}

export function SettingsScreen() {
  const navigate = useNavigate();
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const deleteAccountAction = useAppState((state) => state.deleteAccount);
  const toast = useAppState((state) => state.toast);
  const close = () => setDialog(null);

  const removeAccount = async () => {
    if (await deleteAccount({ deleteAccount: deleteAccountAction, toast })) navigate("/login");
  };

  return (
    <Page>
      <PageHeader title="Settings" />
      <PageContent>
        <AccountCard onOpen={() => setDialog("account")} />
        <AccountSecuritySection onOpen={setDialog} />
        <VaultSection />
        <AppearanceSection />
        <OtherSection />
        <AboutSection />
        <Section title="Danger zone">
          <ListRow icon={<TrashIcon className="size-5" />} title="Delete account" danger onClick={() => void removeAccount()} />
        </Section>
      </PageContent>
      <FingerprintPhraseDialog open={dialog === "fingerprint"} onClose={close} />
      <SetPinDialog open={dialog === "pin"} onClose={close} />
      {dialog === "masterPassword" && <ChangeMasterPasswordDialog open onClose={close} />}
      {dialog === "account" && <MyAccountDialog open onClose={close} />}
    </Page>
  );
}
