import { describe, expect, it } from "vitest";
import type { VaultServer } from "../src/server.ts";
import { account, call, errorOf, loginCipher, register, login, useServer } from "./helpers.ts";

const ctx = useServer();

function orgBody() {
  return {
    name: "Acme",
    billingEmail: "owner@x.com",
    collectionName: "2.default",
    key: "4.orgkey-for-owner",
    keys: { publicKey: "org-pub", encryptedPrivateKey: "2.org-priv" },
    planType: 0,
  };
}

async function organisation(server: VaultServer) {
  const owner = await account(server, "owner@x.com");
  const org = await call(server, "POST", "/api/organizations", { token: owner, json: orgBody() });
  return { owner, orgId: org.body.id as string };
}

const members = async (token: string, orgId: string) =>
  (await call(ctx.server, "GET", `/api/organizations/${orgId}/users?includeCollections=true`, { token })).body.data as Array<{
    id: string;
    userId: string;
    email: string;
    status: number;
    type: number;
  }>;

const invite = (token: string, orgId: string, emails: string[], type = 2) =>
  call(ctx.server, "POST", `/api/organizations/${orgId}/users/invite`, {
    token,
    json: { emails, type, collections: [], groups: [], accessAll: false, accessSecretsManager: false, permissions: {} },
  });

describe("organisations", () => {
  it("make the creator a confirmed owner seen in the profile, with the default collection", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    const synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token: owner });
    expect(synced.body.profile.organizations).toEqual([
      expect.objectContaining({ id: orgId, name: "Acme", type: 0, status: 2, key: "4.orgkey-for-owner", enabled: true }),
    ]);
    expect(synced.body.collections).toEqual([expect.objectContaining({ organizationId: orgId, name: "2.default" })]);
  });

  it("invite stubs for unknown e-mails (public key 404) and accept existing accounts; confirm needs status 1", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    await register(ctx.server, "member@x.com");
    expect((await invite(owner, orgId, ["Stranger@x.com", "member@x.com"])).status).toBe(200);
    const list = await members(owner, orgId);
    const stranger = list.find((m) => m.email === "stranger@x.com")!;
    const member = list.find((m) => m.email === "member@x.com")!;
    expect(stranger).toMatchObject({ status: 0, userId: expect.any(String) });
    expect(member.status).toBe(1);

    const stubKey = await call(ctx.server, "GET", `/api/users/${stranger.userId}/public-key`, { token: owner });
    expect(stubKey.status).toBe(404);
    const key = await call(ctx.server, "GET", `/api/users/${member.userId}/public-key`, { token: owner });
    expect(key.body).toMatchObject({ userId: member.userId, publicKey: "pub-member@x.com" });

    const early = await call(ctx.server, "POST", `/api/organizations/${orgId}/users/${stranger.id}/confirm`, {
      token: owner,
      json: { key: "4.k" },
    });
    expect(early.body).toEqual(errorOf("User in invalid state"));
    const confirmed = await call(ctx.server, "POST", `/api/organizations/${orgId}/users/${member.id}/confirm`, {
      token: owner,
      json: { key: "4.k" },
    });
    expect(confirmed.status).toBe(200);
    expect((await members(owner, orgId)).find((m) => m.id === member.id)!.status).toBe(2);

    // The stub registers: without mail its invitation counts as accepted.
    await register(ctx.server, "stranger@x.com");
    expect((await members(owner, orgId)).find((m) => m.id === stranger.id)!.status).toBe(1);
  });

  it("with mail on, leave an invited account at invited (0) until it follows the invitation", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    await register(ctx.server, "member@x.com");
    ctx.server.control.setSettings({ mailEnabled: true });
    await invite(owner, orgId, ["member@x.com", "stub@x.com"]);
    const list = await members(owner, orgId);
    expect(list.filter((m) => m.email !== "owner@x.com").map((m) => [m.email, m.status])).toEqual([
      ["member@x.com", 0],
      ["stub@x.com", 0],
    ]);
    // Registering without the invitation's link does not accept it while mail is on.
    await register(ctx.server, "stub@x.com");
    expect((await members(owner, orgId)).find((m) => m.email === "stub@x.com")!.status).toBe(0);
  });

  it("invite the first of a repeated address and refuse the rest of the request", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    const reply = await invite(owner, orgId, ["twice@x.com", "Twice@x.com", "later@x.com"]);
    expect(reply.body).toEqual(errorOf("User already in organization: twice@x.com"));
    expect((await members(owner, orgId)).map((m) => m.email)).toEqual(["owner@x.com", "twice@x.com"]);
  });

  it("report a manager as 4 and hide members and collections from plain users (404)", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    await register(ctx.server, "manager@x.com");
    await register(ctx.server, "user@x.com");
    await invite(owner, orgId, ["manager@x.com"], 3);
    await invite(owner, orgId, ["user@x.com"], 2);
    for (const m of await members(owner, orgId)) {
      if (m.status === 1)
        await call(ctx.server, "POST", `/api/organizations/${orgId}/users/${m.id}/confirm`, { token: owner, json: { key: "4.k" } });
    }
    expect((await members(owner, orgId)).find((m) => m.email === "manager@x.com")!.type).toBe(4);
    const manager = (await login(ctx.server, "manager@x.com")).access_token;
    const managerSync = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token: manager });
    expect(managerSync.body.profile.organizations[0].type).toBe(4);

    const user = (await login(ctx.server, "user@x.com")).access_token;
    for (const path of [`/api/organizations/${orgId}/users?includeCollections=true`, `/api/organizations/${orgId}/collections`]) {
      expect((await call(ctx.server, "GET", path, { token: user })).status).toBe(404);
      expect((await call(ctx.server, "GET", path, { token: manager })).status).toBe(404);
    }
    expect((await invite(user, orgId, ["z@x.com"])).status).toBe(404);
    expect((await invite(manager, orgId, ["z@x.com"])).status).toBe(404);
  });

  it("remove members, keep the last owner from leaving, and delete only with the right hash", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    await invite(owner, orgId, ["gone@x.com"]);
    const gone = (await members(owner, orgId)).find((m) => m.email === "gone@x.com")!;
    expect((await call(ctx.server, "DELETE", `/api/organizations/${orgId}/users/${gone.id}`, { token: owner })).status).toBe(200);
    expect(await members(owner, orgId)).toHaveLength(1);

    const leave = await call(ctx.server, "POST", `/api/organizations/${orgId}/leave`, { token: owner });
    expect(leave.body).toEqual(errorOf("The last owner can't leave"));
    const wrong = await call(ctx.server, "DELETE", `/api/organizations/${orgId}`, { token: owner, json: { masterPasswordHash: "x" } });
    expect(wrong.body.message).toBe("Invalid password");
    const deleted = await call(ctx.server, "DELETE", `/api/organizations/${orgId}`, {
      token: owner,
      json: { masterPasswordHash: "hash-of-owner@x.com" },
    });
    expect(deleted.status).toBe(200);
    const synced = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token: owner });
    expect(synced.body.profile.organizations).toEqual([]);
  });
});

describe("collections and organisation items", () => {
  it("need groups and users arrays, keep assignments through details and hold shared items", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    const base = `/api/organizations/${orgId}/collections`;
    expect((await call(ctx.server, "POST", base, { token: owner, json: { name: "2.c", externalId: null, users: [] } })).status).toBe(422);
    await register(ctx.server, "m@x.com");
    await invite(owner, orgId, ["m@x.com"]);
    const member = (await members(owner, orgId)).find((m) => m.email === "m@x.com")!;
    await call(ctx.server, "POST", `/api/organizations/${orgId}/users/${member.id}/confirm`, { token: owner, json: { key: "4.k" } });

    const users = [{ id: member.id, readOnly: true, hidePasswords: false, manage: false }];
    const created = await call(ctx.server, "POST", base, { token: owner, json: { name: "2.c", externalId: null, groups: [], users } });
    expect(created.status).toBe(200);
    const details = await call(ctx.server, "GET", `${base}/${created.body.id}/details`, { token: owner });
    expect(details.body).toMatchObject({ groups: [], users: [expect.objectContaining({ id: member.id, readOnly: true })] });
    const renamed = await call(ctx.server, "PUT", `${base}/${created.body.id}`, {
      token: owner,
      json: { name: "2.renamed", externalId: null, groups: details.body.groups, users: details.body.users },
    });
    expect(renamed.status).toBe(200);
    const list = await call(ctx.server, "GET", base, { token: owner });
    expect(list.body.data.map((c: { name: string }) => c.name).sort()).toEqual(["2.default", "2.renamed"]);

    const noCollection = await call(ctx.server, "POST", "/api/ciphers/create", {
      token: owner,
      json: { cipher: loginCipher({ organizationId: orgId }), collectionIds: [] },
    });
    expect(noCollection.body.message).toBe("You must select at least one collection.");
    const shared = await call(ctx.server, "POST", "/api/ciphers/create", {
      token: owner,
      json: { cipher: loginCipher({ organizationId: orgId }), collectionIds: [created.body.id] },
    });
    expect(shared.body).toMatchObject({ organizationId: orgId, collectionIds: [created.body.id] });

    // The member reads it through the read-only collection and cannot change it.
    const memberToken = (await login(ctx.server, "m@x.com")).access_token;
    const memberSync = await call(ctx.server, "GET", "/api/sync?excludeDomains=true", { token: memberToken });
    expect(memberSync.body.ciphers).toEqual([expect.objectContaining({ id: shared.body.id, edit: false, viewPassword: true })]);
    const edit = await call(ctx.server, "PUT", `/api/ciphers/${shared.body.id}`, {
      token: memberToken,
      json: loginCipher({ organizationId: orgId }),
    });
    expect(edit.body.message).toBe("Cipher is not write accessible");

    expect((await call(ctx.server, "DELETE", `${base}/${created.body.id}`, { token: owner })).status).toBe(200);
  });

  it("share a personal item into a collection", async () => {
    const { owner, orgId } = await organisation(ctx.server);
    const defaultCollection = (await call(ctx.server, "GET", `/api/organizations/${orgId}/collections`, { token: owner })).body.data[0].id;
    const personal = await call(ctx.server, "POST", "/api/ciphers", { token: owner, json: loginCipher() });
    const shared = await call(ctx.server, "PUT", `/api/ciphers/${personal.body.id}/share`, {
      token: owner,
      json: {
        cipher: loginCipher({ organizationId: orgId, lastKnownRevisionDate: personal.body.revisionDate }),
        collectionIds: [defaultCollection],
      },
    });
    expect(shared.body).toMatchObject({ id: personal.body.id, organizationId: orgId, collectionIds: [defaultCollection] });
    const cleared = await call(ctx.server, "PUT", `/api/ciphers/${personal.body.id}/collections`, {
      token: owner,
      json: { collectionIds: [] },
    });
    expect(cleared.status).toBe(200);
    expect(cleared.body.cipher.collectionIds).toEqual([]);
  });
});
