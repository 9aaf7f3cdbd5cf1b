import { ApiError } from "./apiError";

/** The server's refusal of an edit made to a copy older than the item it holds: another client changed it meanwhile. */
export const OUT_OF_DATE_MESSAGE = "The client copy of this cipher is out of date. Resync the client and try again.";

export function isOutOfDateRefusal(error: unknown): boolean {
  return error instanceof ApiError && error.status === 400 && error.message === OUT_OF_DATE_MESSAGE;
}
