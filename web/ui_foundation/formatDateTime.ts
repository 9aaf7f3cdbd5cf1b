// Medium date and short time in the web view's own locale.
export function formatDateTime(value?: string | null): string {
  if (!value) return "";
  return new Date(value).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}
