import { ApiError } from "./apiError";
import { ConnectionError } from "./connectionFailure";
import { UnreadableAnswerError } from "./replyShape";

/**
 * Whether a failed write may have been made on the server all the same. A
 * refusal (4xx) was decided before anything changed, and a request that never
 * got to the server changed nothing; anything else (a gateway's 5xx, a
 * connection that broke, a success whose answer cannot be read) may come
 * after the change.
 */
export function mayHaveBeenApplied(error: unknown): boolean {
  if (error instanceof UnreadableAnswerError) return true;
  if (error instanceof ApiError) return error.status >= 500;
  if (error instanceof ConnectionError) return error.reached;
  return true;
}
