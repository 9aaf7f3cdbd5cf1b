import { describe, expect, it } from "vitest";
import { ownerChoices } from "./ownerChoices";

describe("ownerChoices", () => {
  it.each(["me@x.test", "My vault", " My vault ", "", "Organization: x"])(
    "no organisation named %j takes the personal vault's label",
    (name) => {
      const [personal, ...organizations] = ownerChoices([{ id: "o-1", name, enabled: true, type: 2, keyOpened: true }]);
      expect(personal).toEqual({ value: "", label: "My vault" });
      expect(organizations).toEqual([{ value: "o-1", label: `Organization: ${name}` }]);
    },
  );
});
