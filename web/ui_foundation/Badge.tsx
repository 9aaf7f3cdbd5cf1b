import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export type BadgeTone = "default" | "danger" | "success" | "warning";

const TONES: Record<BadgeTone, string> = {
  default: "bg-primary-soft text-primary",
  danger: "bg-danger-soft text-danger",
  success: "bg-success-soft text-success",
  warning: "bg-warning-soft text-warning",
};

export function Badge({ tone = "default", children }: { tone?: BadgeTone; children?: ReactNode }) {
  return (
    <span className={joinClasses("inline-flex items-center rounded-full px-2 py-0.5 text-xs font-semibold", TONES[tone])}>{children}</span>
  );
}
