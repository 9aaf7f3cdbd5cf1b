// /api/folders: the user's own folders.
import { refuse } from "../errors.ts";
import { jsonBody, type Ctx, type Router } from "../http.ts";
import { newId, type Folder } from "../store.ts";
import { folderJson } from "../views.ts";

function ownFolder(ctx: Ctx): Folder {
  const folder = ctx.app.store.folders.get(ctx.params.id);
  if (!folder || folder.userId !== ctx.user.id) throw refuse("Invalid folder");
  return folder;
}

function createFolder(ctx: Ctx) {
  const body = jsonBody(ctx, { name: "string", id: "string?" });
  const folder: Folder = { id: ctx.seedId ?? newId(), userId: ctx.user.id, name: body.name, revisionDate: ctx.app.now() };
  ctx.app.store.folders.set(folder.id, folder);
  ctx.app.touch(ctx.user);
  return folderJson(folder);
}

function updateFolder(ctx: Ctx) {
  const body = jsonBody(ctx, { name: "string", id: "string?" });
  const folder = ownFolder(ctx);
  folder.name = body.name;
  folder.revisionDate = ctx.app.now();
  ctx.app.touch(ctx.user);
  return folderJson(folder);
}

function deleteFolder(ctx: Ctx) {
  const folder = ownFolder(ctx);
  for (const cipher of ctx.app.store.ciphers.values()) {
    if (cipher.folderOf.get(ctx.user.id) === folder.id) cipher.folderOf.delete(ctx.user.id);
  }
  ctx.app.store.folders.delete(folder.id);
  ctx.app.touch(ctx.user);
}

export function folderRoutes(router: Router): void {
  router
    .add("POST", "/api/folders", createFolder)
    .add("PUT", "/api/folders/:id", updateFolder)
    .add("DELETE", "/api/folders/:id", deleteFolder);
}
