import { type ReactNode, Suspense } from "react";
import { Navigate, Route, Routes } from "react-router";
import { LockScreen, LoginScreen, PasswordHintScreen, RegisterScreen } from "../auth_screens";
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
import { useAppState } from "../ui_foundation";

// A section screen's code loads on its own: until it has, its place stays empty.
const loaded = (screen: ReactNode) => <Suspense fallback={null}>{screen}</Suspense>;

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
        <Route path="/vault" element={loaded(<VaultScreen />)}>
          {/* Separate instances, so moving between adding and editing starts a fresh form. */}
          <Route path="new" element={loaded(<ItemEditScreen key="add" mode="add" />)} />
          <Route path=":id" element={loaded(<ItemViewScreen />)} />
          <Route path=":id/edit" element={loaded(<ItemEditScreen key="edit" mode="edit" />)} />
        </Route>
        <Route path="/send" element={loaded(<SendListScreen />)} />
        <Route path="/send/new" element={loaded(<SendEditScreen />)} />
        <Route path="/send/:id" element={loaded(<SendEditScreen />)} />
        <Route path="/generator" element={loaded(<GeneratorScreen />)} />
        <Route path="/settings" element={loaded(<SettingsScreen />)} />
        <Route path="/settings/folders" element={loaded(<FoldersScreen />)} />
        <Route path="/settings/export" element={loaded(<ExportVaultScreen />)} />
        <Route path="/settings/import" element={loaded(<ImportItemsScreen />)} />
        <Route path="/settings/health" element={loaded(<VaultHealthScreen />)} />
        <Route path="/settings/organizations" element={loaded(<OrganizationsScreen />)} />
        <Route path="/settings/organizations/:id" element={loaded(<OrganizationDetailScreen />)} />
        <Route path="*" element={<Navigate to="/vault" replace />} />
      </Route>
    </Routes>
  );
}
