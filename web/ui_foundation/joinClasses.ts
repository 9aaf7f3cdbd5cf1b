// Joins class-name parts with single spaces, leaving out empty, false or
// missing parts, so components can append a caller's className conditionally.
export function joinClasses(...parts: Array<string | false | null | undefined>): string {
  return parts.filter(Boolean).join(" ");
}
