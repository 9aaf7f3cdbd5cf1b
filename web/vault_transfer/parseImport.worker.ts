// Reads an import file off the page's script thread: a large file takes the
// reader well over a second, which would hold the page's frames that long.
import { SymmetricKey } from "../vault_crypto";
import { type ParseJob, parseReply } from "./parseReply";

interface WorkerScope {
  onmessage: ((event: MessageEvent<ParseJob>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = globalThis as unknown as WorkerScope;

scope.onmessage = async (event) => {
  const { format, text, userKey, password } = event.data;
  scope.postMessage(await parseReply(format, text, { userKey: new SymmetricKey(userKey), password }));
};
