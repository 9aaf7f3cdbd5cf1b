import { useEffect, useState } from "react";
import { computeTotp, type TotpCode } from "../vault_items";

const TICK_MS = 1_000;

export interface TotpState {
  code: TotpCode | null;
  /** False until the first code of this text was computed: no answer either way yet. */
  tried: boolean;
}

/** The current code of the text, renewed every second while the caller is shown. */
export function useTotpState(text: string | null | undefined): TotpState {
  const [state, setState] = useState<TotpState>({ code: null, tried: false });
  useEffect(() => {
    setState({ code: null, tried: false });
    if (!text) return;
    let live = true;
    const tick = () => {
      void computeTotp(text).then((next) => {
        // A result for a text that changed, or an element that went, is dropped.
        if (live) setState({ code: next, tried: true });
      });
    };
    tick();
    const timer = setInterval(tick, TICK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [text]);
  return state;
}

export function useTotp(text: string | null | undefined): TotpCode | null {
  return useTotpState(text).code;
}
