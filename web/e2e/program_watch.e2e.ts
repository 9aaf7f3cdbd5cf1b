// A crash is never a flake: the watch over the program a session started.
import { describe, expect, it } from "vitest";
import config from "../vitest.e2e.config";
import { childProcesses, running } from "./programWatch";
import { windowTest } from "./windowTest";

const r = windowTest({ server: false, keyring: false });

const retried = (message: string) => {
  const retry = config.test?.retry;
  if (typeof retry !== "object" || !(retry.condition instanceof RegExp)) throw new Error("the end-to-end tests have no retry rule");
  return retry.condition.test(message);
};

async function deathsWithin(ms: number): Promise<string[]> {
  const end = Date.now() + ms;
  for (;;) {
    const deaths = await r.harness.takeDeaths();
    if (deaths.length > 0 || Date.now() > end) return deaths;
    await new Promise((done) => setTimeout(done, 100));
  }
}

// The web view's own process: a child of the program, started with the page.
async function webProcessOf(program: number): Promise<number> {
  for (let i = 0; i < 50; i++) {
    const found = childProcesses(program).find(({ name }) => name === "WebKitWebProces");
    if (found) return found.pid;
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`program ${program} has no web process`);
}

describe("the program's watch", () => {
  it("takes a program that ends while its session is open for a death, and such a failure is not retried", async () => {
    await r.harness.launch();
    const pid = r.harness.program()!;
    process.kill(pid, "SIGABRT");
    while (running(pid)) await new Promise((done) => setTimeout(done, 50));
    // One death, however many commands then fail on the session it leaves.
    const deaths = await deathsWithin(5_000);
    expect(deaths).toEqual([
      expect.stringMatching(new RegExp(`^the program died: process ${pid} .* ended .* while its session was open$`)),
    ]);
    expect(retried(deaths[0])).toBe(false);
    expect(await r.harness.takeDeaths()).toEqual([]);
    expect(retried("expected 'Log in' to be 'Unlock'")).toBe(true);
  });

  it("takes a page the driver reports as crashed for a death", async () => {
    await r.harness.launch();
    process.kill(await webProcessOf(r.harness.program()!), "SIGKILL");
    const deaths = await deathsWithin(5_000);
    expect(deaths).toEqual([expect.stringMatching(/^the program died: the driver says: .*page crash or hang/)]);
    expect(retried(deaths[0])).toBe(false);
    expect(await r.harness.takeDeaths()).toEqual([]);
  });

  it("takes a program that ends with its session's quit for no death", async () => {
    const driver = await r.harness.launch();
    await driver.quit();
    expect(await deathsWithin(2_000)).toEqual([]);
  });
});
