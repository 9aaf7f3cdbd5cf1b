// Worker threads start without the TypeScript loader of their parent (a test
// runner or tsx), so the worker registers it before loading its module.
import { register } from "tsx/esm/api";

register();
await import(new URL("./argon2Lanes.node-worker.ts", import.meta.url).href);
