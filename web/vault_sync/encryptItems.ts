// New personal items encrypted for an import, in chunks: by the sync workers
// where there are any, else on the calling thread between its frames.
import { reasonOf } from "../bytes";
import { type CipherBody, type DecryptedCipher, type SymmetricKey, workerCountFor } from "../vault_crypto";
import { ENCRYPT_CHUNK_ITEMS, type EncryptedItems, type EncryptReply, runEncryptJob } from "./encryptJobs";
import { syncPool } from "./syncPool";

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve));

function chunkHere(items: DecryptedCipher[], userKey: SymmetricKey): EncryptedItems {
  const reply = runEncryptJob({ kind: "encrypt", id: 0, items, userKey: userKey.key });
  if (!reply.ok) throw new Error(reply.message);
  return { bodies: JSON.parse(reply.bodies) as CipherBody[], bytes: reply.bytes };
}

async function chunkInWorker(worker: number, items: DecryptedCipher[], userKey: SymmetricKey): Promise<EncryptedItems> {
  try {
    const reply = (await syncPool.run(worker, { kind: "encrypt", id: syncPool.jobId(), items, userKey: userKey.key })) as EncryptReply;
    if (reply.ok) return { bodies: JSON.parse(reply.bodies) as CipherBody[], bytes: reply.bytes };
  } catch (error) {
    console.warn("Encryption worker unavailable, encrypting on this thread", reasonOf(error));
  }
  // A refusal (an item that cannot be encrypted) is met again here, with its own error.
  return chunkHere(items, userKey);
}

/**
 * The items as request bodies under the user key, in their order;
 * `progress` hears how many are done after each chunk.
 */
export async function encryptNewItems(
  items: readonly DecryptedCipher[],
  userKey: SymmetricKey,
  progress: (done: number) => void = () => {},
): Promise<EncryptedItems> {
  const chunks: DecryptedCipher[][] = [];
  for (let start = 0; start < items.length; start += ENCRYPT_CHUNK_ITEMS) chunks.push(items.slice(start, start + ENCRYPT_CHUNK_ITEMS));
  const parts: EncryptedItems[] = new Array(chunks.length);
  let done = 0;
  const finish = (index: number, part: EncryptedItems) => {
    parts[index] = part;
    done += chunks[index].length;
    progress(done);
  };
  const platform = syncPool.platform();
  const workers = platform ? workerCountFor(items.length, platform.parallelism) : 0;
  if (workers === 0) {
    for (let index = 0; index < chunks.length; index++) {
      finish(index, chunkHere(chunks[index], userKey));
      await nextTask();
    }
  } else {
    await syncPool.hold(async () => {
      // Two chunks per worker in flight: one is worked on while the other's reply travels.
      let next = 0;
      const lane = async (worker: number) => {
        while (next < chunks.length) {
          const index = next++;
          // Each post copies its chunk on this thread: one task each, so frames come between them.
          await nextTask();
          finish(index, await chunkInWorker(worker, chunks[index], userKey));
        }
      };
      await Promise.all(Array.from({ length: workers * 2 }, (_, lane_) => lane(lane_ % workers)));
    });
  }
  return { bodies: parts.flatMap((part) => part.bodies), bytes: parts.flatMap((part) => part.bytes) };
}
