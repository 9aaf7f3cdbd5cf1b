import { Outlet } from "react-router";
import { Page, PageContent, PageHeader } from "../Page";

// The unlocked sections' screens are built in their own folders; until one
// lands, its route shows this frame with the section's title so that the
// shell and navigation work end to end.
function sectionFrame(title: string, back?: string) {
  function SectionFrame() {
    return (
      <Page>
        <PageHeader title={title} back={back} />
        <PageContent>
          <Outlet />
        </PageContent>
      </Page>
    );
  }
  SectionFrame.displayName = title.replace(/\W/g, "") + "Screen";
  return SectionFrame;
}

export { ItemViewScreen, VaultScreen } from "../../vault_browser";
export { SendEditScreen, SendListScreen } from "../../send_screens";
export const ItemEditScreen = ({ mode }: { mode: "add" | "edit" }) => <p className="text-muted">{mode === "add" ? "New item" : "Edit item"}</p>;
export const GeneratorScreen = sectionFrame("Generator");
export const SettingsScreen = sectionFrame("Settings");
export const FoldersScreen = sectionFrame("Folders", "/settings");
export const ExportVaultScreen = sectionFrame("Export vault", "/settings");
export const ImportItemsScreen = sectionFrame("Import items", "/settings");
export const VaultHealthScreen = sectionFrame("Vault health", "/settings");
export const OrganizationsScreen = sectionFrame("Organizations", "/settings");
export const OrganizationDetailScreen = sectionFrame("Organization", "/settings/organizations");
