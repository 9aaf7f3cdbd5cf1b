const DANGER_FROM = 7;
const STROKE = 2.5;

export function TotpCountdown({ remaining, period, size = 28 }: { remaining: number; period: number; size?: number }) {
  const radius = size / 2 - 3;
  const circumference = 2 * Math.PI * radius;
  const danger = remaining <= DANGER_FROM;
  return (
    <span
      className="relative inline-flex shrink-0 items-center justify-center"
      style={{ width: size, height: size }}
      data-remaining={remaining}
    >
      <svg width={size} height={size} className="-rotate-90" aria-hidden="true">
        <circle cx={size / 2} cy={size / 2} r={radius} fill="none" strokeWidth={STROKE} stroke="var(--line)" />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          strokeWidth={STROKE}
          stroke={danger ? "var(--danger)" : "var(--primary)"}
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - remaining / period)}
          style={{ transition: "stroke-dashoffset 1s linear" }}
        />
      </svg>
      <span className={`absolute text-[10px] font-bold ${danger ? "text-danger" : "text-muted"}`}>{remaining}</span>
    </span>
  );
}
