// Saves whose answers come 11 or 12 s late, 200 and 401 in turn, four in a row.
import { describe, it } from "vitest";
import { type HeldAnswer, lateWindowTest, savesAnsweredLate, timeFor } from "./lateAnswers";

const r = lateWindowTest();

const holds: HeldAnswer[] = [{ delayMs: 12_000 }, { delayMs: 11_000, status: 401 }, { delayMs: 12_000 }, { delayMs: 11_000, status: 401 }];

describe("late answers", () => {
  it(
    "lives through item saves answered 11 and 12 s late, with 200 or 401, and each save lands",
    () => savesAnsweredLate(r, holds),
    timeFor(holds),
  );
});
