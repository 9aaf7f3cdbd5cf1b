// An import in several requests whose folders and items are answered 11 and 12 s late.
import { describe, it } from "vitest";
import { importAnsweredLate, lateWindowTest } from "./lateAnswers";

const r = lateWindowTest();

describe("late answers", () => {
  it(
    "lives through an import in several requests whose folders and items are answered late, and the import lands",
    () => importAnsweredLate(r),
    180_000,
  );
});
