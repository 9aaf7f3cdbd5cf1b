import { useEffect } from "react";
import { Logo } from "./Logo";

// Until the application root with its route sets arrives, the page shows the
// product's frame in the default dark theme.
export function App() {
  useEffect(() => {
    document.documentElement.classList.add("dark");
  }, []);
  return (
    <main className="flex h-full flex-col items-center justify-center gap-4 pt-safe pb-safe">
      <Logo className="size-20" />
      <h1 className="font-display text-2xl font-bold tracking-tight">Quillock</h1>
    </main>
  );
}
