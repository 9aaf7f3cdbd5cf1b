import { LoaderIcon } from "./icons";
import { joinClasses } from "./joinClasses";

/**
 * The mark of work under way, 24 px unless the caller's classes give a size.
 * It stands still, as every such mark does (`data-busy` names them): without
 * the web view's compositing (no GPU) an animation repaints the window every
 * frame, which holds up the page's thread and the host's, and so the very
 * work the mark stands for.
 */
export function Spinner({ className }: { className?: string }) {
  const sized = /(^|\s)(size|w|h)-/.test(className ?? "");
  return <LoaderIcon aria-hidden="true" data-busy="" className={joinClasses("shrink-0 text-primary", !sized && "size-6", className)} />;
}
