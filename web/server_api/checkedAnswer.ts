// How every request's answer is read: a refusal fails with its error, a
// success is believed only with the answer the request expects. The endpoints
// reach it through `apiRequest`, the token grants through `tokenRequest`.
import { type ReadReply, readReply } from "./apiError";
import { platformFetch, type PlatformRequest, type PlatformResponse } from "./platformFetch";
import type { ExpectedAnswer } from "./replyShape";

/** The error of a refused answer (a status outside 200-299). */
export type RefusalError = (reply: ReadReply) => Error;

/** A refusal fails with the server's text; a success is believed only with the answer the request expects. */
export async function checkedAnswer<T>(response: PlatformResponse, expected: ExpectedAnswer<T>, refused: RefusalError): Promise<T> {
  const reply = await readReply(response);
  if (!response.ok) throw refused(reply);
  return expected(reply);
}

/**
 * The token grants, which carry their own headers and no bearer token, and
 * read a refusal their own way: checked as every other request is.
 */
export async function tokenRequest<T>(
  url: string,
  request: PlatformRequest,
  expected: ExpectedAnswer<T>,
  refused: RefusalError,
): Promise<T> {
  return checkedAnswer(await platformFetch(url, request), expected, refused);
}
