// The test server's own time for each request, read from Node's diagnostics
// in the bench's process (the server runs in it): from the request's start to
// its answer's head (the server making its answer), and to its last byte
// handed to the socket (the body's way out besides).
import { subscribe } from "node:diagnostics_channel";
import type { IncomingMessage, ServerResponse } from "node:http";

export interface ServerAnswer {
  path: string;
  start: number;
  /** When the answer's head was written: the server's own time ends here. */
  head: number;
  end: number;
}

/** Every answer from now on, as it finishes; empty the list to start again. */
export function watchServer(): ServerAnswer[] {
  const started = new Map<unknown, { path: string; at: number; head: number }>();
  const answered: ServerAnswer[] = [];
  subscribe("http.server.request.start", (message) => {
    const { request, response } = message as { request: IncomingMessage; response: ServerResponse };
    const entry = { path: request.url ?? "", at: Date.now(), head: Number.NaN };
    started.set(response, entry);
    const writeHead = response.writeHead;
    response.writeHead = function (this: ServerResponse, ...args: Parameters<ServerResponse["writeHead"]>) {
      if (Number.isNaN(entry.head)) entry.head = Date.now();
      return writeHead.apply(this, args);
    } as ServerResponse["writeHead"];
  });
  subscribe("http.server.response.finish", (message) => {
    const { response } = message as { response: unknown };
    const entry = started.get(response);
    // An answer sent without an explicit head has it with its first bytes.
    if (entry)
      answered.push({ path: entry.path, start: entry.at, head: Number.isNaN(entry.head) ? Date.now() : entry.head, end: Date.now() });
    started.delete(response);
  });
  return answered;
}

/** The server's own time over the answers: each from its start to its head. */
export function serverOwnMs(answers: readonly ServerAnswer[]): number {
  return answers.reduce((sum, answer) => sum + (answer.head - answer.start), 0);
}
