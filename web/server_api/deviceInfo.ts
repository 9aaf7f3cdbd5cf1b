import { CLIENT_VERSION } from "./appInfo";
import { readStored, writeStored } from "./clientStorage";
import { hasHost, hostPlatformName } from "./host";

const DEVICE_ID_KEY = "qk.deviceId";

/** How this installation presents itself to the server. */
export interface DeviceInfo {
  type: number;
  clientName: string;
  name: string;
  identifier: string;
}

/** Sent with every server request, in this order. */
export interface ClientHeaders {
  "Bitwarden-Client-Name": string;
  "Bitwarden-Client-Version": string;
  "Device-Type": string;
}

// Device types as the server numbers them, by the host's platform name.
const HOST_DEVICES: Record<string, Pick<DeviceInfo, "type" | "clientName" | "name">> = {
  linux: { type: 8, clientName: "desktop", name: "linux" },
  windows: { type: 6, clientName: "desktop", name: "windows" },
};
const BROWSER_DEVICE = { type: 9, clientName: "web", name: "chrome" };

let deviceInfo: Promise<DeviceInfo> | null = null;

/** The identifier is made once per installation and shared by every account. */
function deviceIdentifier(): string {
  const stored = readStored(DEVICE_ID_KEY);
  if (stored) return stored;
  const made = globalThis.crypto.randomUUID();
  writeStored(DEVICE_ID_KEY, made);
  return made;
}

async function computeDeviceInfo(): Promise<DeviceInfo> {
  // Read synchronously before the first wait, so that racing first calls
  // cannot make two identifiers.
  const identifier = deviceIdentifier();
  let device = BROWSER_DEVICE;
  if (hasHost()) {
    try {
      device = HOST_DEVICES[await hostPlatformName()] ?? BROWSER_DEVICE;
    } catch {
      // Without the operating-system facts we present ourselves as a browser.
    }
  }
  return { ...device, identifier };
}

export function getDeviceInfo(): Promise<DeviceInfo> {
  deviceInfo ??= computeDeviceInfo();
  return deviceInfo;
}

/**
 * Reads the host's facts for the device ahead, once the first screen is up:
 * the first request would otherwise wait for the binding that has them to load.
 */
export function prepareDeviceInfo(): void {
  getDeviceInfo().catch(() => {});
}

export async function clientHeaders(): Promise<ClientHeaders> {
  const device = await getDeviceInfo();
  return {
    "Bitwarden-Client-Name": device.clientName,
    "Bitwarden-Client-Version": CLIENT_VERSION,
    "Device-Type": String(device.type),
  };
}

/** Forgets the kept record, as a new start would; for tests. */
export function resetDeviceInfoForTests(): void {
  deviceInfo = null;
}
