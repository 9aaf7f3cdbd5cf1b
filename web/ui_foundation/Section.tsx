import type { ReactNode } from "react";
import { joinClasses } from "./joinClasses";

export interface SectionProps {
  title?: ReactNode;
  action?: ReactNode;
  className?: string;
  children?: ReactNode;
}

export function Section({ title, action, className, children }: SectionProps) {
  return (
    <section className={joinClasses("flex flex-col gap-2", className)}>
      {(title || action) && (
        <div className="flex min-h-6 items-center justify-between px-1">
          {title && <h3 className="font-mono text-xs font-semibold tracking-wide text-eyebrow uppercase">{title}</h3>}
          {action}
        </div>
      )}
      <div className="overflow-hidden rounded-lg border border-line bg-surface">{children}</div>
    </section>
  );
}

export function SectionBody({ className, children }: { className?: string; children?: ReactNode }) {
  return <div className={joinClasses("flex flex-col gap-4 p-4", className)}>{children}</div>;
}

export function Divider() {
  return <div className="mx-4 h-px bg-line/70" />;
}

export interface FieldRowProps {
  label: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  mono?: boolean;
}

export function FieldRow({ label, children, actions, mono }: FieldRowProps) {
  return (
    <div className="flex min-h-16 items-center gap-2 border-b border-line/60 px-4 py-2.5 last:border-b-0">
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="text-xs text-muted">{label}</span>
        <span className={joinClasses("text-[15px] break-words text-fg", mono && "font-mono")}>{children}</span>
      </div>
      {actions && <div className="flex shrink-0 items-center">{actions}</div>}
    </div>
  );
}
