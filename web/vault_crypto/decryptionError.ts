/** A value could not be decrypted: wrong key, tampered data or a type the key cannot open. */
export class DecryptionError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DecryptionError";
  }
}
