import { useCallback, useLayoutEffect, useRef } from "react";

// Open dialogs and menus stack; Escape goes to the topmost one only, so a
// menu opened inside a dialog closes without taking the dialog with it.
interface Layer {
  onEscape: () => void;
}

const layers: Layer[] = [];

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== "Escape") return;
  layers.at(-1)?.onEscape();
}

/** Answers whether this layer is the topmost one (a dialog keeps the keyboard only then). */
export function useEscapeLayer(active: boolean, onEscape: () => void): () => boolean {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  const own = useRef<Layer | null>(null);
  // Registered before paint, so a dialog that opens on top is the topmost layer by the time it takes the focus.
  useLayoutEffect(() => {
    if (!active) return;
    const layer: Layer = { onEscape: () => handler.current() };
    own.current = layer;
    if (layers.length === 0) window.addEventListener("keydown", onKeyDown);
    layers.push(layer);
    return () => {
      const at = layers.indexOf(layer);
      if (at >= 0) layers.splice(at, 1);
      if (layers.length === 0) window.removeEventListener("keydown", onKeyDown);
      if (own.current === layer) own.current = null;
    };
  }, [active]);
  return useCallback(() => own.current !== null && layers.at(-1) === own.current, []);
}
