// What a sync worker does with a job, in the page's workers and Node's alike:
// the stream's job tells of its progress as it goes and answers at its end,
// every other job answers at once. At a job's end the text opener forgets
// the keys and texts it was handed.
import { wipeTextOpener } from "../vault_crypto";
import { replyTransfer, runSyncJob, type SyncJob, type SyncReply, unsentReply } from "./syncBodyJobs";
import { runStreamJob } from "./syncBodyStream";

export type PostReply = (reply: SyncReply, transfer: ArrayBuffer[]) => void;

export function handleSyncJob(job: SyncJob, post: PostReply): void {
  const answer = (reply: SyncReply) => {
    wipeTextOpener();
    try {
      post(reply, replyTransfer(reply));
    } catch (error) {
      // A reply that cannot be cloned must still answer, so the page does the job itself.
      const unsent = unsentReply(job, error);
      post(unsent, replyTransfer(unsent));
    }
  };
  if (job.kind === "stream") void runStreamJob(job, post).then(answer);
  else answer(runSyncJob(job));
}
