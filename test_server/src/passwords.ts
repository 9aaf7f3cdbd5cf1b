// The server's own hash of the client's master-password hash.
import { pbkdf2Sync, randomBytes, timingSafeEqual } from "node:crypto";

export interface StoredPassword {
  hash: Buffer;
  salt: Buffer;
  iterations: number;
}

export function hashPassword(clientHash: string, iterations: number): StoredPassword {
  const salt = randomBytes(64);
  return { hash: derive(clientHash, salt, iterations), salt, iterations };
}

export function checkPassword(clientHash: string, stored: StoredPassword | null): boolean {
  if (!stored) return false;
  const candidate = derive(clientHash, stored.salt, stored.iterations);
  return timingSafeEqual(candidate, stored.hash);
}

function derive(secret: string, salt: Buffer, iterations: number): Buffer {
  return pbkdf2Sync(Buffer.from(secret, "utf8"), salt, iterations, 32, "sha256");
}
