// The builds of Quillock that some roads run instead of the shipped one, each
// made once per run by the first file that needs it (`runShared.ts`):
// - quillock-e2e, the same host around a front-end whose breached-password
//   range service is a test server on a loopback port of the run; the shipped
//   build asks api.pwnedpasswords.com, which no test may reach;
// - quillock-verified-e2e, whose user verifier passes every check, for the
//   test desktop has no polkit agent;
// - press-close-button, a window manager's close button for the windows of the
//   test desktop, which has none.
import { execFile } from "node:child_process";
import { resolve } from "node:path";
import { promisify } from "node:util";
import { afterEach, inject } from "vitest";
import { startTestServer, type TestServer } from "./windowTest";
import { BUILD_DIR, buildOnce, takeLock } from "./runShared";

const run = promisify(execFile);

export const RANGE_BINARY = resolve(BUILD_DIR, "quillock-e2e");
export const VERIFIED_BINARY = resolve(BUILD_DIR, "quillock-verified-e2e");

/** Builds the front-end with the run's range service into build/e2e-web-dist, then the binary around it. */
export async function buildRangeBinary(): Promise<void> {
  await buildOnce("range", async () => {
    await run("npx", ["vite", "build", "--logLevel", "error"], {
      cwd: resolve(import.meta.dirname, ".."),
      env: {
        ...process.env,
        QUILLOCK_WEB_OUT: resolve(BUILD_DIR, "e2e-web-dist"),
        QUILLOCK_PWNED_PASSWORDS_URL: `http://127.0.0.1:${inject("rangePort")}`,
      },
    });
    await run("cmake", ["--build", BUILD_DIR, "--target", "quillock-e2e"]);
  });
}

/** Sends a window WM_DELETE_WINDOW, as a window manager's close button does (the test desktop has no window manager). */
export const CLOSE_BUTTON = resolve(BUILD_DIR, "press-close-button");

export async function buildCloseButton(): Promise<void> {
  await buildOnce("close-button", async () => {
    await run("cmake", ["--build", BUILD_DIR, "--target", "press-close-button"]);
  });
}

export async function buildVerifiedBinary(): Promise<void> {
  await buildOnce("verified", async () => {
    await run("cmake", ["--build", BUILD_DIR, "--target", "quillock-verified-e2e"]);
  });
}

export interface RangeService {
  /** Starts (or starts again) the test server that stands in for the range service, where the end-to-end build looks. */
  start(): Promise<TestServer>;
}

/**
 * The range service of the tests of the calling block. Its port is the one
 * the build asks, so one test of the run holds it at a time, from its first
 * start to its end, while it may stop and start the server in between.
 */
export function rangeService(): RangeService {
  let server: TestServer | null = null;
  let release: (() => void) | null = null;
  afterEach(async () => {
    await server?.close().catch(() => {}); // the road may have closed it already
    server = null;
    release?.();
    release = null;
  });
  return {
    async start() {
      release ??= await takeLock("range-service");
      server = await startTestServer(inject("rangePort"));
      return server;
    },
  };
}
