// A second build of Quillock for the road that checks a password against the
// breached-password range service: the same host around a front-end whose
// range service is a test server on a fixed loopback port. The shipped build
// asks api.pwnedpasswords.com, which no test may reach.
import { execFile } from "node:child_process";
import { resolve } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const ROOT = resolve(import.meta.dirname, "../..");

/** Where the range service of the end-to-end build listens. */
export const RANGE_PORT = 47613;

export const RANGE_BINARY = resolve(ROOT, "build/quillock-e2e");

/** Builds the front-end with the loopback range service into build/e2e-web-dist, then the binary around it. */
export async function buildRangeBinary(): Promise<void> {
  await run("npx", ["vite", "build", "--logLevel", "error"], {
    cwd: resolve(ROOT, "web"),
    env: {
      ...process.env,
      QUILLOCK_WEB_OUT: resolve(ROOT, "build/e2e-web-dist"),
      QUILLOCK_PWNED_PASSWORDS_URL: `http://127.0.0.1:${RANGE_PORT}`,
    },
  });
  await run("cmake", ["--build", resolve(ROOT, "build"), "--target", "quillock-e2e"]);
}
