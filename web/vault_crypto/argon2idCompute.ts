import { argon2id } from "hash-wasm";

export interface Argon2idParams {
  password: Uint8Array;
  salt: Uint8Array;
  iterations: number;
  memoryKiB: number;
  parallelism: number;
}

/** Argon2id v0x13, no secret or associated data, 32 raw bytes. Refused parameters throw hash-wasm's own errors. */
export function computeArgon2id(params: Argon2idParams): Promise<Uint8Array> {
  return argon2id({
    password: params.password,
    salt: params.salt,
    iterations: params.iterations,
    memorySize: params.memoryKiB,
    parallelism: params.parallelism,
    hashLength: 32,
    outputType: "binary",
  });
}
