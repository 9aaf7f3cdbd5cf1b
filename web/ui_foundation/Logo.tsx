import { joinClasses } from "./joinClasses";

// The product mark, the same drawing as the page icon. The bare form is the
// head alone, without the background square.
export function AppLogo({ className, bare }: { className?: string; bare?: boolean }) {
  return (
    <svg viewBox={bare ? "220 50 584 780" : "0 0 1024 1024"} className={className} aria-hidden="true">
      <defs>
        <linearGradient id="ql-bg" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#1200ff" />
          <stop offset="1" stopColor="#00009d" />
        </linearGradient>
      </defs>
      {!bare && <rect width="1024" height="1024" rx="224" fill="url(#ql-bg)" />}
      <g stroke="#000219" strokeWidth="26" strokeLinejoin="round" strokeLinecap="round">
        <path d="M346 390 L360 120 L444 300 L482 70 L534 292 L600 90 L620 300 L702 140 L690 400 Z" fill="#81ff45" />
        <path d="M384 640 H640 V770 a40 40 0 0 1 -40 40 H424 a40 40 0 0 1 -40 -40 Z" fill="#ffffff" />
        <path
          d="M512 262 C680 262 782 372 782 512 C782 612 724 660 640 676 H384 C300 660 242 612 242 512 C242 372 344 262 512 262 Z"
          fill="#ffffff"
        />
        <path d="M452 690 V800 M512 690 V808 M572 690 V800" fill="none" />
        <path d="M438 440 L352 500 L438 560" fill="none" strokeWidth="34" />
        <path d="M586 440 L672 500 L586 560" fill="none" strokeWidth="34" />
      </g>
      <circle cx="512" cy="560" r="30" fill="#000219" />
      <path d="M494 572 H530 L544 640 H480 Z" fill="#000219" />
    </svg>
  );
}

export function LogoMark({ className }: { className?: string }) {
  const sized = /(^|\s)(size|w|h)-/.test(className ?? "");
  return <AppLogo className={joinClasses("drop-shadow-[0_4px_4px_rgb(0_0_0/0.15)]", !sized && "size-16", className)} />;
}

export function Wordmark({ className }: { className?: string }) {
  return (
    <div
      role="img"
      aria-label="Quillock"
      className={joinClasses("font-display text-[22px] leading-[0.9] font-extrabold tracking-tight text-fg uppercase", className)}
    >
      <span aria-hidden="true" className="block">
        Quil
      </span>
      <span aria-hidden="true" className="block">
        l<span className="text-eyebrow">o</span>ck
      </span>
    </div>
  );
}
