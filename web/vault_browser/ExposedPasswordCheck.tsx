import { useState } from "react";
import { Badge, errorMessage, Spinner, useAppState } from "../ui_foundation";
import { toHex, utf8Encode } from "../bytes";
import { sha1 } from "../vault_crypto";

type CheckState = { phase: "idle" } | { phase: "checking" } | { phase: "done"; count: number };

/** Asks the breach range service about the password; only five digits of its SHA-1 leave the page. */
export function ExposedPasswordCheck({ password }: { password: string }) {
  const toast = useAppState((state) => state.toast);
  const breachedPasswordCount = useAppState((state) => state.breachedPasswordCount);
  const [state, setState] = useState<CheckState>({ phase: "idle" });

  const check = async () => {
    setState({ phase: "checking" });
    try {
      const hash = toHex(await sha1(utf8Encode(password)));
      setState({ phase: "done", count: await breachedPasswordCount(hash) });
    } catch (error) {
      toast(errorMessage(error), "error");
      setState({ phase: "idle" });
    }
  };

  return (
    <div className="border-b border-line/60 px-4 py-2.5 last:border-b-0">
      {state.phase === "idle" && (
        <button type="button" onClick={() => void check()} className="text-sm font-semibold text-primary hover:underline">
          Check if password has been exposed
        </button>
      )}
      {state.phase === "checking" && <Spinner className="size-4" />}
      {state.phase === "done" &&
        (state.count > 0 ? (
          <Badge tone="danger">Exposed {state.count.toLocaleString()} times</Badge>
        ) : (
          <Badge tone="success">Not found in known breaches</Badge>
        ))}
    </div>
  );
}
