// /api/sync: the whole encrypted vault of the signed-in user.
import { visibleCiphers, visibleCollections } from "../access.ts";
import { clientAtLeast } from "../client_version.ts";
import { PROXY_PAGE } from "../faults.ts";
import { RawReply, type Ctx, type Router } from "../http.ts";
import { cipherJson, collectionDetailsJson, folderJson, profileJson, sendJson } from "../views.ts";

const SSH_KEY = 5;

async function sync(ctx: Ctx) {
  const answer = syncAnswer(ctx);
  const { test } = ctx.app;
  if (!test.holdNextSync) return answer;
  // Written out now, so that what changes while it is held stays out of it.
  test.holdNextSync = false;
  const text = JSON.stringify(answer);
  await new Promise<void>((release) => test.heldSyncs.push(release));
  return new RawReply(text, "application/json; charset=utf-8");
}

function syncAnswer(ctx: Ctx) {
  const { app, user } = ctx;
  if (app.test.syncAnswer === "html") return new RawReply(PROXY_PAGE, "text/html; charset=utf-8");
  const { store } = app;
  // Clients before SSH-key support would choke on those items.
  const showSshKeys = clientAtLeast(ctx, "2024.12.0");
  const ciphers = visibleCiphers(store, user)
    .filter((c) => showSshKeys || c.type !== SSH_KEY)
    .map((c) => cipherJson(app, user, c));
  return {
    profile: profileJson(app, user),
    folders: [...store.folders.values()].filter((f) => f.userId === user.id).map(folderJson),
    collections: visibleCollections(store, user).map(([c]) => collectionDetailsJson(app, user, c)),
    policies: [],
    ciphers,
    domains: null,
    sends: [...store.sends.values()].filter((s) => s.userId === user.id).map(sendJson),
    object: "sync",
  };
}

export function syncRoutes(router: Router): void {
  router.add("GET", "/api/sync", sync);
}
