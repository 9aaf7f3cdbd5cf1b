import { Navigate, Route, Routes } from "react-router";
import { LockScreen } from "../../auth_screens/LockScreen";
import { LoginScreen } from "../../auth_screens/LoginScreen";
import { PasswordHintScreen } from "../../auth_screens/PasswordHintScreen";
import { RegisterScreen } from "../../auth_screens/RegisterScreen";
import { AppShell } from "./AppShell";
import {
  ExportVaultScreen,
  FoldersScreen,
  GeneratorScreen,
  ImportItemsScreen,
  ItemEditScreen,
  ItemViewScreen,
  OrganizationDetailScreen,
  OrganizationsScreen,
  SendEditScreen,
  SendListScreen,
  SettingsScreen,
  VaultHealthScreen,
  VaultScreen,
} from "./sectionScreens";
import { useAppState } from "../useAppState";

// One route set per session status; a status change swaps the set at once.
// Locking keeps the URL, so unlocking returns to the same screen.
export function AppRoutes() {
  const status = useAppState((state) => state.status);

  if (status === "loggedOut") {
    return (
      <Routes>
        <Route path="/login" element={<LoginScreen />} />
        <Route path="/register" element={<RegisterScreen />} />
        <Route path="/hint" element={<PasswordHintScreen />} />
        <Route path="*" element={<Navigate to="/login" replace />} />
      </Routes>
    );
  }

  if (status === "locked") return <LockScreen />;

  return (
    <Routes>
      <Route element={<AppShell />}>
        <Route path="/vault" element={<VaultScreen />}>
          {/* Separate instances, so moving between adding and editing starts a fresh form. */}
          <Route path="new" element={<ItemEditScreen key="add" mode="add" />} />
          <Route path=":id" element={<ItemViewScreen />} />
          <Route path=":id/edit" element={<ItemEditScreen key="edit" mode="edit" />} />
        </Route>
        <Route path="/send" element={<SendListScreen />} />
        <Route path="/send/new" element={<SendEditScreen />} />
        <Route path="/send/:id" element={<SendEditScreen />} />
        <Route path="/generator" element={<GeneratorScreen />} />
        <Route path="/settings" element={<SettingsScreen />} />
        <Route path="/settings/folders" element={<FoldersScreen />} />
        <Route path="/settings/export" element={<ExportVaultScreen />} />
        <Route path="/settings/import" element={<ImportItemsScreen />} />
        <Route path="/settings/health" element={<VaultHealthScreen />} />
        <Route path="/settings/organizations" element={<OrganizationsScreen />} />
        <Route path="/settings/organizations/:id" element={<OrganizationDetailScreen />} />
        <Route path="*" element={<Navigate to="/vault" replace />} />
      </Route>
    </Routes>
  );
}
