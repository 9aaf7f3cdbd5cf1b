import { TwoStepProvider } from "../vault_crypto";
import { TWO_STEP_PROVIDER_INFO } from "../ui_foundation";

// The offered methods this app can answer, in the server's order.
export function supportedProviders(offered: readonly number[]): TwoStepProvider[] {
  return offered.filter((provider): provider is TwoStepProvider => TWO_STEP_PROVIDER_INFO[provider as TwoStepProvider] !== undefined);
}

const PREFERENCE: readonly TwoStepProvider[] = [TwoStepProvider.Authenticator, TwoStepProvider.YubiKey, TwoStepProvider.Email];

export const UNSUPPORTED_TWO_STEP_MESSAGE =
  "Your account uses a two-step login method that this app doesn't support. Use a recovery code in the web vault.";

export function preferredProvider(offered: readonly number[]): TwoStepProvider | null {
  const supported = supportedProviders(offered);
  return PREFERENCE.find((provider) => supported.includes(provider)) ?? null;
}

// The masked address the server shows for the e-mail method, if any.
export function emailProviderAddress(providerData: Record<string, unknown>): string | null {
  const data = providerData[String(TwoStepProvider.Email)];
  if (!data || typeof data !== "object") return null;
  const record = data as Record<string, unknown>;
  const address = record.Email ?? record.email;
  return typeof address === "string" && address !== "" ? address : null;
}

// Authenticator apps show codes in groups; the server wants them joined.
export function codeToken(code: string): string {
  return code.replace(/\s+/g, "");
}
