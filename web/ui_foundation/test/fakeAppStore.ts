// A stand-in for the application store in component tests: the fields the
// screens read, every session action they call as a spy, and the store's own
// account-security actions over them (the flows and endpoints are the tests' to mock).
import { vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { createAccountSecuritySlice } from "../../app_state/accountSecuritySlice";

export interface FakeAccount {
  userId: string;
  email: string;
  name: string;
  serverUrl: string;
  avatarColor: string | null;
  biometricUnlock?: boolean;
  localPasswordHash?: string;
}

export function fakeAccount(userId: string, extra: Partial<FakeAccount> = {}): FakeAccount {
  return { userId, email: `${userId}@example.com`, name: "", serverUrl: "http://127.0.0.1:8087", avatarColor: null, ...extra };
}

export function summaryOf(account: FakeAccount) {
  const { userId, email, name, serverUrl, avatarColor } = account;
  return { userId, email, name, serverUrl, avatarColor };
}

export function createFakeAppStore() {
  let nextToast = 1;
  const store = createStore<any>()((set, get) => ({
    status: "loggedOut",
    account: null,
    accounts: [],
    addingAccount: false,
    settings: { theme: "dark", vaultTimeout: 15, timeoutAction: "lock" },
    toasts: [],
    lastActivity: Date.now(),
    toast: vi.fn((message: string, kind: "success" | "error" = "success") =>
      set({ toasts: [...get().toasts, { id: nextToast++, message, kind }] }),
    ),
    dismissToast: vi.fn((id: number) => set({ toasts: get().toasts.filter((toast: { id: number }) => toast.id !== id) })),
    copy: vi.fn(async () => {}),
    touch: vi.fn(() => set({ lastActivity: Date.now() })),
    timeoutNow: vi.fn(() => set({ status: "locked" })),
    lock: vi.fn(() => set({ status: "locked" })),
    logout: vi.fn(() => set({ status: "loggedOut", account: null, accounts: [] })),
    sync: vi.fn(async () => {}),
    syncAfterChange: vi.fn(async () => {}),
    switchAccount: vi.fn(async () => {}),
    beginAddAccount: vi.fn(() => set({ addingAccount: true, status: "loggedOut" })),
    cancelAddAccount: vi.fn(() => set({ addingAccount: false })),
    logIn: vi.fn(async () => set({ status: "unlocked", addingAccount: false })),
    sendLoginEmailCode: vi.fn(async () => {}),
    forgetLogIn: vi.fn(() => {}),
    completeLogin: vi.fn(async () => set({ status: "unlocked", addingAccount: false })),
    canUnlockWithPin: vi.fn(() => false),
    unlockWithPin: vi.fn(async () => {}),
    unlockWithPassword: vi.fn(async () => {}),
    unlockWithBiometrics: vi.fn(async () => {}),
    ...createAccountSecuritySlice({ get }),
  }));
  return store;
}

export type FakeAppStore = ReturnType<typeof createFakeAppStore>;
