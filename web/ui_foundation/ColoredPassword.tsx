import { joinClasses } from "./joinClasses";

// Digits and everything that is not an ASCII letter stand out, so look-alike
// characters (0/O, l/1, a space) can be told apart.
function passwordCharClass(char: string): string | undefined {
  if (char >= "0" && char <= "9") return "text-pw-num";
  if (/^[A-Za-z]$/.test(char)) return undefined;
  return "text-pw-special";
}

export function ColoredPassword({ value, className }: { value: string; className?: string }) {
  return (
    <span className={joinClasses("font-mono break-all", className)}>
      {Array.from(value, (char, index) => (
        <span key={index} className={passwordCharClass(char)}>
          {char}
        </span>
      ))}
    </span>
  );
}
