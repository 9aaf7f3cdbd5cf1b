import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiConfirmMember, apiCreateOrganization, apiGetUserPublicKey, type ServerMember } from "../../server_api";
import { toBase64 } from "../../bytes";
import { organizationKeyDigest } from "../../account_flows";
import {
  decryptBytes,
  decryptText,
  generateRsaKeyPair,
  publicKeyFromPrivate,
  rsaDecrypt,
  SYMMETRIC_KEY_BYTES,
  SymmetricKey,
} from "../../vault_crypto";
import { confirmDialog } from "../../ui_foundation/confirmDialog";
import { fingerprintPhrase } from "../fingerprintPhrase";
import { createOrganization } from "../../app_state/createOrganization";
import { createOrganizationsSlice, NOT_ACCEPTED_MESSAGE } from "../../app_state/organizationsSlice";
import { confirmMember as confirmThrough } from "./confirmMember";

vi.mock("../../server_api", async (original) => ({
  ...(await original<typeof import("../../server_api")>()),
  apiCreateOrganization: vi.fn(async () => ({ id: "new-org" })),
  apiGetUserPublicKey: vi.fn(),
  apiConfirmMember: vi.fn(async () => null),
}));
vi.mock("../../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn() }));

const own = await generateRsaKeyPair();

beforeEach(() => vi.clearAllMocks());

/** The screen's confirmation through the store's action, over a store that holds the organisation key. */
function confirmMember(organizationId: string, orgKey: SymmetricKey, member: ServerMember): Promise<boolean> {
  const state = { unlockedKeys: { orgKeys: new Map([[organizationId, orgKey]]) }, syncAfterChange: async () => {}, toast: () => {} };
  const actions = createOrganizationsSlice({ get: () => state as never, updateAccount: () => {} });
  return confirmThrough(actions.confirmMember, organizationId, member);
}

// Each creation draws a new RSA pair, which takes a while on a loaded machine.
describe("createOrganization", { timeout: 30_000 }, () => {
  async function created(collectionName: string) {
    const answer = await createOrganization({ name: "Acme", billingEmail: "me@x.test", collectionName, ownPublicKey: own.publicKey });
    const body = vi.mocked(apiCreateOrganization).mock.calls[0][0];
    const orgKey = new SymmetricKey(await rsaDecrypt(body.key, own.privateKey, SYMMETRIC_KEY_BYTES));
    // What the creator keeps is the digest of the very key it sent.
    expect(answer).toEqual({ id: "new-org", keyDigest: await organizationKeyDigest(orgKey) });
    return { body, orgKey };
  }

  it("sends a new organisation key only encrypted, to the creator and under itself", async () => {
    const { body, orgKey } = await created("Engineering");
    expect(body).toMatchObject({ name: "Acme", billingEmail: "me@x.test" });
    expect(body.key).toMatch(/^4\./);
    expect(orgKey.key).toHaveLength(64);
    expect(await decryptText(body.collectionName, orgKey)).toBe("Engineering");
    // The organisation's own pair: its private half opens under the organisation key and matches the public half.
    const privateKey = await decryptBytes(body.keys.encryptedPrivateKey, orgKey);
    expect(toBase64(await publicKeyFromPrivate(privateKey))).toBe(body.keys.publicKey);
  });

  it('names an empty first collection "Default collection"', async () => {
    const { body, orgKey } = await created("");
    expect(await decryptText(body.collectionName, orgKey)).toBe("Default collection");
  });

  it("draws a new key each time", async () => {
    const first = await created("A");
    vi.mocked(apiCreateOrganization).mockClear();
    const second = await created("A");
    expect(second.orgKey.toB64()).not.toBe(first.orgKey.toB64());
  });
});

describe("confirmMember", () => {
  const orgKey = SymmetricKey.generate();
  const member: ServerMember = { id: "m1", userId: "u-member", email: "member@x.test", type: 2, status: 1 };

  beforeEach(() => {
    vi.mocked(apiGetUserPublicKey).mockResolvedValue({ publicKey: toBase64(own.publicKey) });
  });

  it("shows the phrase the member sees for their own key, then hands them the organisation key", async () => {
    vi.mocked(confirmDialog).mockResolvedValue(true);
    expect(await confirmMember("o1", orgKey, member)).toBe(true);
    expect(apiGetUserPublicKey).toHaveBeenCalledWith("u-member");
    const phrase = (await fingerprintPhrase("u-member", own.publicKey)).join("-");
    const question = vi.mocked(confirmDialog).mock.calls[0][0];
    expect(question.body).toContain(phrase);
    expect(question.body).toContain("member@x.test");
    const [orgId, memberId, key] = vi.mocked(apiConfirmMember).mock.calls[0];
    expect([orgId, memberId]).toEqual(["o1", "m1"]);
    expect(await rsaDecrypt(key, own.privateKey, SYMMETRIC_KEY_BYTES)).toEqual(orgKey.key);
  });

  it("sends nothing when the phrase is refused", async () => {
    vi.mocked(confirmDialog).mockResolvedValue(false);
    expect(await confirmMember("o1", orgKey, member)).toBe(false);
    expect(apiConfirmMember).not.toHaveBeenCalled();
  });

  it("refuses a member without an account behind the invitation", async () => {
    await expect(confirmMember("o1", orgKey, { ...member, userId: null })).rejects.toThrow(NOT_ACCEPTED_MESSAGE);
    expect(apiGetUserPublicKey).not.toHaveBeenCalled();
    expect(confirmDialog).not.toHaveBeenCalled();
  });

  it("asks nothing when the member's key cannot be fetched", async () => {
    vi.mocked(apiGetUserPublicKey).mockRejectedValue(new Error("User has no public_key"));
    await expect(confirmMember("o1", orgKey, member)).rejects.toThrow("User has no public_key");
    expect(confirmDialog).not.toHaveBeenCalled();
    expect(apiConfirmMember).not.toHaveBeenCalled();
  });
});
