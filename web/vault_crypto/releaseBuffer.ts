// Frees a spent piece's buffer now rather than at the next collection, where
// the platform can (ArrayBuffer.prototype.transfer): a file's pieces would
// otherwise pile up until then.
export function releaseBuffer(buffer: ArrayBufferLike): void {
  (buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer }).transfer?.(0);
}
