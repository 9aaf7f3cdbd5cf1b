// Byte codecs: base64, base64url, hex and UTF-8, and the byte-array helpers
// the transfers and the crypto share.
export * from "./encoding";
