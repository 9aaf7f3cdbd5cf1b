// The biometric unlock service over the host's four biometric commands.
import { hostCommands } from "../host_bindings";

export interface BiometricStatus {
  available: boolean;
  kind: string;
  label: string;
}

const biometricLabels: Readonly<Record<string, string>> = {
  windowshello: "Windows Hello",
  polkit: "system authentication",
  none: "biometrics",
};

export const UNAVAILABLE_BIOMETRICS: Readonly<BiometricStatus> = Object.freeze({
  available: false,
  kind: "none",
  label: "biometrics",
});

export function biometricKeyName(userId: string): string {
  return `quillock-${userId}`;
}

/** Never fails: any trouble reads as unavailable. */
export async function getBiometricStatus(): Promise<BiometricStatus> {
  try {
    const reply = await hostCommands.biometricStatus();
    if (reply?.available !== true) return { ...UNAVAILABLE_BIOMETRICS };
    return { available: true, kind: reply.kind, label: biometricLabels[reply.kind] ?? biometricLabels.none };
  } catch (error) {
    console.warn("Biometric status unavailable", error);
    return { ...UNAVAILABLE_BIOMETRICS };
  }
}

/** Stores the secret after the user passed the system's check; fails with the host's text. */
export async function storeBiometricSecret(userId: string, secret: string): Promise<void> {
  await hostCommands.biometricStore(biometricKeyName(userId), secret, "Enable biometric unlock for Quillock");
}

/** The secret after the user passed the check, or null (without a prompt) when none is stored. */
export async function retrieveBiometricSecret(userId: string): Promise<string | null> {
  const secret = await hostCommands.biometricRetrieve(biometricKeyName(userId), "Unlock Quillock");
  return typeof secret === "string" ? secret : null;
}

/**
 * The removal the user asked for: fails with the host's text (a locked keyring,
 * say), so a secret that is still stored is never reported as gone. A secret
 * that was not there is no failure.
 */
export async function removeBiometricSecretOrFail(userId: string): Promise<void> {
  await hostCommands.biometricRemove(biometricKeyName(userId));
}

/** Never fails. */
export async function removeBiometricSecret(userId: string): Promise<void> {
  try {
    await hostCommands.biometricRemove(biometricKeyName(userId));
  } catch (error) {
    console.warn("Could not remove biometric key", error);
  }
}
