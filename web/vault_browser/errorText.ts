/** The text an error toast shows: the error's own message, unchanged (no fallback). */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
