// Byte codecs: base64, base64url, hex and UTF-8, the byte-array helpers the
// transfers and the crypto share, and the codes of JSON's structure for the
// walks that find it in bytes; and the text of a caught failure, for every floor.
export * from "./encoding";
export * from "./jsonCodes";
export { reasonOf, reasonWithin } from "./reasonOf";
