import { useEffect, useState } from "react";
import { computeTotp, type TotpCode } from "./totp";

const TICK_MS = 1_000;

/** The current code of the text, renewed every second while the caller is shown. */
export function useTotp(text: string | null | undefined): TotpCode | null {
  const [code, setCode] = useState<TotpCode | null>(null);
  useEffect(() => {
    setCode(null);
    if (!text) return;
    let live = true;
    const tick = () => {
      void computeTotp(text).then((next) => {
        // A result for a text that changed, or an element that went, is dropped.
        if (live) setCode(next);
      });
    };
    tick();
    const timer = setInterval(tick, TICK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [text]);
  return code;
}
