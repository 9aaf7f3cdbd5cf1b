import { LoaderIcon } from "./icons";
import { joinClasses } from "./joinClasses";

// 24 px unless the caller's classes give a size.
export function Spinner({ className }: { className?: string }) {
  const sized = /(^|\s)(size|w|h)-/.test(className ?? "");
  return <LoaderIcon aria-hidden="true" className={joinClasses("shrink-0 animate-spin text-primary", !sized && "size-6", className)} />;
}
