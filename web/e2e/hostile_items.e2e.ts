// A server that turns hostile moves texts within and between items: nothing
// it moves may reach it in any request, and an address it moved is shown as
// not verified, with no icon and no Launch. Each road plants a secret and
// searches every logged request for it.
import { By, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { openRow, pageText, road, WAIT_MS, waitForText } from "./road";
import { ID, vaultFixture } from "./vaultFixture";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";

const SECRET = "sunny.meadow42x";
const MEADOW = "0f0f0f0f-0000-4000-8000-000000000201";
const HARBOR = "0f0f0f0f-0000-4000-8000-000000000202";

function login(id: string, name: string, password: string, uri: string): DecryptedCipher {
  const base = newCipher(CipherKind.Login);
  return { ...base, id, name, login: { ...base.login!, username: name.toLowerCase(), password, uris: [{ uri, match: null }] } };
}

const r = road({
  seed: () =>
    vaultFixture([login(MEADOW, "Meadow", SECRET, "https://meadow.example/login"), login(HARBOR, "Harbor", "", "https://harbor.example")]),
  seedEach: true,
});

/** Every logged request that carries the secret, in its path, its headers or its body. */
function carrying(secret: string): string[] {
  return r.server.control
    .requests()
    .filter((request) => [request.path, JSON.stringify(request.headers), request.body].some((part) => part.includes(secret)))
    .map((request) => `${request.method} ${request.path}`);
}

/** Waits until the list has asked for the icon of a row that may have one, so every row's icon has had its turn. */
async function iconsAsked(): Promise<void> {
  const asked = () => r.server.control.requests().some((request) => request.path === "/icons/github.com/icon.png");
  const until = Date.now() + WAIT_MS;
  while (!asked() && Date.now() < until) await new Promise((wait) => setTimeout(wait, 100));
  expect(asked()).toBe(true);
}

/** The website rows of the open item, found by their labels: the label, the address and whether it offers Launch. */
async function websiteRows(driver: WebDriver): Promise<{ label: string; text: string; launch: boolean }[]> {
  await driver.wait(async () => (await driver.findElements(By.xpath(`//h3[normalize-space(.)="Autofill options"]`))).length > 0, WAIT_MS);
  return driver.executeScript(
    `const section = [...document.querySelectorAll("h3")].find((h) => h.textContent === "Autofill options").closest("section");
     const labels = [...section.querySelectorAll("span")].filter((s) => s.textContent === "Website" || s.textContent === "Website (not verified)");
     return labels.map((label) => ({
       label: label.textContent,
       text: label.nextElementSibling.innerText,
       launch: !!label.parentElement.parentElement.querySelector('button[aria-label="Launch"]'),
     }));`,
  );
}

describe("texts the server moves within and between items", () => {
  it("a password moved into its own item's website is asked for no icon, gets no Launch and is shown as changed", async () => {
    r.server.control.hostile("swap-fields", { cipherId: MEADOW, path: "login.password", otherPath: "login.uris.0.uri" });
    const driver = await r.openVault();
    await iconsAsked();
    await openRow(driver, MEADOW);
    expect(await websiteRows(driver)).toEqual([{ label: "Website (not verified)", text: SECRET, launch: false }]);
    await waitForText(driver, "Website changed outside this app");
    // An item the server left alone keeps its website.
    await openRow(driver, ID.github);
    expect(await websiteRows(driver)).toEqual([{ label: "Website", text: "https://github.com/login", launch: true }]);
    expect(await pageText(driver)).not.toContain("Website changed outside this app");
    expect(carrying(SECRET)).toEqual([]);
  });

  it("a password moved into another item's website under the same key reaches the server in no request", async () => {
    r.server.control.hostile("swap-fields", {
      cipherId: MEADOW,
      path: "login.password",
      otherCipherId: HARBOR,
      otherPath: "login.uris.0.uri",
    });
    const driver = await r.openVault();
    await iconsAsked();
    await openRow(driver, HARBOR);
    expect(await websiteRows(driver)).toEqual([{ label: "Website (not verified)", text: SECRET, launch: false }]);
    await waitForText(driver, "Website changed outside this app");
    expect(carrying(SECRET)).toEqual([]);
  });
});
