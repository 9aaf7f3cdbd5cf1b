// Just enough multipart/form-data for the two file uploads.

export interface Part {
  name: string;
  fileName: string | null;
  data: Buffer;
}

export function parseMultipart(contentType: string | undefined, body: Buffer): Part[] | null {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? "");
  if (!match || !/^multipart\/form-data/i.test(contentType ?? "")) return null;
  const boundary = Buffer.from(`--${match[1] ?? match[2].trim()}`);
  const parts: Part[] = [];
  let start = body.indexOf(boundary);
  if (start < 0) return null;
  for (;;) {
    start += boundary.length;
    if (body.subarray(start, start + 2).toString() === "--") break;
    start += 2; // CRLF after the boundary line
    const next = body.indexOf(boundary, start);
    if (next < 0) return null;
    const raw = body.subarray(start, next - 2); // without the CRLF before the boundary
    const split = raw.indexOf("\r\n\r\n");
    if (split < 0) return null;
    const head = raw.subarray(0, split).toString("utf8");
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? "";
    const name = /\bname="([^"]*)"/i.exec(disposition)?.[1];
    const fileName = /\bfilename="([^"]*)"/i.exec(disposition)?.[1] ?? null;
    if (name !== undefined) parts.push({ name, fileName, data: Buffer.from(raw.subarray(split + 4)) });
    start = next;
  }
  return parts;
}

/** A multipart/form-data body with one file part, as the clients upload. */
export function multipartBody(fileName: string, data: Buffer, part = "data"): { body: Buffer; contentType: string } {
  const boundary = `----vault${Math.random().toString(16).slice(2)}`;
  const body = Buffer.concat([
    Buffer.from(
      `--${boundary}\r\nContent-Disposition: form-data; name="${part}"; filename="${fileName}"\r\n` +
        "Content-Type: application/octet-stream\r\n\r\n",
    ),
    data,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}
