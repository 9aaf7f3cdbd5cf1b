// The account badge: a coloured circle with the account's initials.

export function initials(name: string, email: string): string {
  const source = name.trim() || email;
  const parts = source.split(/[\s@._-]+/u).filter((part) => part !== "");
  if (parts.length === 0) return "?";
  const first = (part: string | undefined) => (part === undefined ? "" : Array.from(part)[0]);
  return (first(parts[0]) + first(parts[1])).toUpperCase();
}

// A stable colour per e-mail address, the same on every device.
export function colorFromEmail(email: string): string {
  let h = 0;
  for (const char of email) h = (Math.imul(h, 31) + char.charCodeAt(0)) | 0;
  return `hsl(${Math.abs(h) % 360} 55% 45%)`;
}

// The profile's colour comes from the server; only a plain colour is drawn.
export function isCssColor(value: string): boolean {
  const text = value.trim();
  if (/^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(text)) return true;
  if (/^(rgb|rgba|hsl|hsla)\([\d\s.,%/+-]+\)$/i.test(text)) return true;
  return /^[a-z]+$/i.test(text) && typeof CSS !== "undefined" && typeof CSS.supports === "function" && CSS.supports("color", text);
}

export function avatarColor(email: string, color?: string | null): string {
  return color && isCssColor(color) ? color.trim() : colorFromEmail(email);
}

export interface AvatarProps {
  name: string;
  email: string;
  color?: string | null;
  size?: number;
}

export function Avatar({ name, email, color, size = 36 }: AvatarProps) {
  return (
    <span
      aria-hidden="true"
      className="inline-flex shrink-0 items-center justify-center rounded-full font-bold text-white"
      style={{ width: size, height: size, fontSize: size * 0.38, backgroundColor: avatarColor(email, color) }}
    >
      {initials(name, email)}
    </span>
  );
}
