// The error bodies the vault server answers with. An `HttpError` thrown anywhere
// in a handler becomes the reply.

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly body: unknown,
    message = "",
  ) {
    super(message);
  }
}

/** The ordinary error body used for every refusal a handler makes. */
export function errorBody(message: string) {
  return {
    message,
    validationErrors: { "": [message] },
    errorModel: { message, object: "error" },
    error: "",
    error_description: "",
    exceptionMessage: null,
    exceptionStackTrace: null,
    innerExceptionMessage: null,
    object: "error",
  };
}

/** A refusal by a handler: ordinary JSON body, 400 unless told otherwise. */
export function refuse(message: string, status = 400): HttpError {
  return new HttpError(status, errorBody(message), message);
}

const statusTexts: Record<number, [string, string]> = {
  400: ["Bad Request", "The request could not be understood by the server due to malformed syntax."],
  401: ["Unauthorized", "The request requires user authentication."],
  404: ["Not Found", "The requested resource could not be found."],
  422: ["Unprocessable Entity", "The request was well-formed but was unable to be followed due to semantic errors."],
  500: ["Internal Server Error", "The server encountered an internal error while processing this request."],
};

/** The framework-level body: failed authentication, unknown route, body of the wrong shape. */
export function catcherBody(status: number) {
  const [reason, description] = statusTexts[status] ?? ["Error", ""];
  return { error: { code: status, reason, description } };
}

export function catcher(status: number): HttpError {
  return new HttpError(status, catcherBody(status), statusTexts[status]?.[0] ?? "");
}

export const unauthorized = () => catcher(401);
export const notFound = () => catcher(404);
export const unprocessable = () => catcher(422);
