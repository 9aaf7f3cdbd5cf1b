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
export { ExportVaultScreen, ImportItemsScreen } from "../../import_export";
export { VaultHealthScreen } from "../../settings_screens/health";
export { FoldersScreen, SettingsScreen } from "../../settings_screens";
export { OrganizationDetailScreen, OrganizationsScreen } from "../../settings_screens/organizations";
export const ItemEditScreen = ({ mode }: { mode: "add" | "edit" }) => (
  <p className="text-muted">{mode === "add" ? "New item" : "Edit item"}</p>
);
export const SendListScreen = sectionFrame("Send");
export const SendEditScreen = sectionFrame("Send", "/send");
export const GeneratorScreen = sectionFrame("Generator");
