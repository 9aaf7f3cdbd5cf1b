// Fixtures: vaults made of the very bodies a client sends (already encrypted by
// the client's own crypto), replayed through the server's own routes.
import type { App } from "./app.ts";
import type { InboundRequest, OutboundReply } from "./exchange.ts";
import { multipartBody } from "./multipart.ts";
import { newId, randomToken } from "./store.ts";

type JsonObject = Record<string, unknown>;

export interface FixtureMember {
  /** An account of the same fixture, or any address (a stub user is invited). */
  email: string;
  /** 0 Owner, 1 Admin, 2 User, 3 Manager. */
  type: number;
  accessAll?: boolean;
  collections?: Array<{ id: string; readOnly: boolean; hidePasswords: boolean; manage?: boolean }>;
  /** When given and the member has accepted, the member is confirmed with this organisation key. */
  confirmKey?: string;
}

export interface FixtureOrganization extends JsonObject {
  id?: string;
  /** Further collections: the body of POST …/collections, optionally with an `id`. */
  collections?: JsonObject[];
  members?: FixtureMember[];
}

export interface FixtureAccount {
  /** The body of POST /identity/accounts/register. */
  register: JsonObject & { email: string };
  id?: string;
  /** Base32 secret: turns on the authenticator provider. */
  authenticatorSecret?: string;
  /** Turns on the e-mail provider. */
  emailTwoFactor?: boolean;
  /** Bodies of POST /api/folders, optionally with an `id`. */
  folders?: JsonObject[];
  /** Bodies of POST /api/organizations (the account is the owner), optionally with an `id`. */
  organizations?: FixtureOrganization[];
  /**
   * Bodies of POST /api/ciphers, optionally with an `id`; an item with an
   * `organizationId` goes through POST /api/ciphers/create with its `collectionIds`.
   */
  ciphers?: JsonObject[];
  /**
   * Bodies of POST /api/sends, optionally with an `id`; a file Send is a body of
   * POST /api/sends/file/v2 and may carry `fileData` (base64 of the encrypted file) to upload.
   */
  sends?: JsonObject[];
}

export interface Fixture {
  accounts: FixtureAccount[];
}

export interface SeededAccount {
  id: string;
  email: string;
  folders: string[];
  ciphers: string[];
  sends: string[];
  organizations: Array<{ id: string; collections: string[]; members: string[] }>;
}

type Dispatch = (req: InboundRequest) => Promise<OutboundReply>;

export async function seedFixture(app: App, dispatch: Dispatch, fixture: Fixture): Promise<SeededAccount[]> {
  const send = async (token: string | null, method: string, url: string, body: unknown, seedId?: string) => {
    const headers: Record<string, string> = { "content-type": "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    const reply = await dispatch({
      method,
      url,
      headers,
      body: Buffer.from(JSON.stringify(body)),
      ip: "fixture",
      seedId,
    });
    const text = reply.body.toString("utf8");
    if (reply.status !== 200) throw new Error(`fixture: ${method} ${url} answered ${reply.status}: ${text}`);
    return text ? JSON.parse(text) : null;
  };
  const upload = async (token: string, url: string, fileName: string, data: Buffer) => {
    const { body, contentType } = multipartBody(fileName, data);
    const reply = await dispatch({
      method: "POST",
      url,
      headers: { "content-type": contentType, authorization: `Bearer ${token}` },
      body,
      ip: "fixture",
    });
    if (reply.status !== 200) throw new Error(`fixture: upload ${url} answered ${reply.status}`);
  };

  const signups = app.settings.signupsAllowed;
  app.settings.signupsAllowed = true;
  try {
    const tokens = new Map<string, string>();
    const seeded: SeededAccount[] = [];
    for (const account of fixture.accounts) {
      await send(null, "POST", "/identity/accounts/register", account.register, account.id);
      const user = app.store.userByEmail(account.register.email)!;
      if (account.authenticatorSecret) user.authenticator = { secret: account.authenticatorSecret, lastUsedStep: -1 };
      if (account.emailTwoFactor) user.emailTwoFactor = { code: null, sentAt: 0, attempts: 0 };
      const device = {
        id: newId(),
        userId: user.id,
        identifier: `fixture-${user.id}`,
        name: "fixture",
        type: 6,
        refreshToken: randomToken(),
        remember: null,
      };
      app.store.devices.set(device.id, device);
      tokens.set(user.email, app.accessToken(user, device));
      seeded.push({ id: user.id, email: user.email, folders: [], ciphers: [], sends: [], organizations: [] });
    }

    // Folders and organisations first: items refer to them.
    for (const [i, account] of fixture.accounts.entries()) {
      const token = tokens.get(seeded[i].email)!;
      for (const folder of account.folders ?? []) {
        const { id, ...body } = folder;
        seeded[i].folders.push((await send(token, "POST", "/api/folders", body, id as string)).id);
      }
      for (const org of account.organizations ?? []) {
        const { id, collections = [], members = [], ...body } = org;
        const orgId: string = (await send(token, "POST", "/api/organizations", body, id)).id;
        for (const collection of collections) {
          const { id: cid, ...cbody } = collection;
          await send(token, "POST", `/api/organizations/${orgId}/collections`, cbody, cid as string);
        }
        const memberIds: string[] = [];
        for (const member of members) {
          const invite = {
            emails: [member.email],
            type: member.type,
            collections: member.collections ?? [],
            groups: [],
            accessAll: member.accessAll ?? false,
          };
          await send(token, "POST", `/api/organizations/${orgId}/users/invite`, invite);
          const invitee = app.store.userByEmail(member.email)!;
          const m = app.store.membership(invitee.id, orgId)!;
          if (member.confirmKey && m.status === 1) {
            await send(token, "POST", `/api/organizations/${orgId}/users/${m.id}/confirm`, { key: member.confirmKey });
          }
          memberIds.push(m.id);
        }
        const collectionIds = app.store.collectionsOf(orgId).map((c) => c.id);
        seeded[i].organizations.push({ id: orgId, collections: collectionIds, members: memberIds });
      }
    }

    for (const [i, account] of fixture.accounts.entries()) {
      const token = tokens.get(seeded[i].email)!;
      for (const cipher of account.ciphers ?? []) {
        const { id, collectionIds, ...body } = cipher;
        const reply =
          body.organizationId != null
            ? await send(token, "POST", "/api/ciphers/create", { cipher: body, collectionIds: collectionIds ?? [] }, id as string)
            : await send(token, "POST", "/api/ciphers", body, id as string);
        seeded[i].ciphers.push(reply.id);
      }
      for (const sendBody of account.sends ?? []) {
        const { id, fileData, ...body } = sendBody;
        if (body.type === 1) {
          const reply = await send(token, "POST", "/api/sends/file/v2", body, id as string);
          const created = reply.sendResponse;
          if (typeof fileData === "string") {
            const url = `/api/sends/${created.id}/file/${created.file.id}`;
            await upload(token, url, created.file.fileName, Buffer.from(fileData, "base64"));
          }
          seeded[i].sends.push(created.id);
        } else {
          seeded[i].sends.push((await send(token, "POST", "/api/sends", body, id as string)).id);
        }
      }
    }
    return seeded;
  } finally {
    app.settings.signupsAllowed = signups;
  }
}
