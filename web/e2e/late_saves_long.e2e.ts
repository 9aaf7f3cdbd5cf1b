// Saves whose answers come 20 and 45 s late, 200 and 401, three in a row.
import { describe, it } from "vitest";
import { type HeldAnswer, lateWindowTest, savesAnsweredLate, timeFor } from "./lateAnswers";

const r = lateWindowTest();

const holds: HeldAnswer[] = [{ delayMs: 45_000 }, { delayMs: 11_000, status: 401 }, { delayMs: 20_000, status: 401 }];

describe("late answers", () => {
  it(
    "lives through item saves answered 11 to 45 s late, with 200 or 401, and each save lands",
    () => savesAnsweredLate(r, holds),
    timeFor(holds),
  );
});
