/** application/x-www-form-urlencoded text of the fields in order; a blank travels as "+". */
export function encodeForm(fields: ReadonlyArray<readonly [string, string]>): string {
  return new URLSearchParams(fields.map(([name, value]) => [name, value])).toString();
}

export const FORM_CONTENT_TYPE = "application/x-www-form-urlencoded; charset=utf-8";
