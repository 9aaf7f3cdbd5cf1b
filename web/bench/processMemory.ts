// RSS and PSS of Quillock's processes (the program and the web view's), found
// by the throw-away home a run gave them, one line per process name.
import { readdirSync, readFileSync } from "node:fs";

export interface ProcessMemory {
  rss: number;
  pss: number;
  /** Per process name ("quillock", "WebKitWebProces" …), summed over processes of the same name. */
  byName: Map<string, { rss: number; pss: number }>;
}

export function memoryOf(home: string): ProcessMemory {
  const out: ProcessMemory = { rss: 0, pss: 0, byName: new Map() };
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, "latin1").includes(`HOME=${home}\0`)) continue;
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      // Names are cut at 15 characters ("WebKitWebProces").
      if (!/quillock|WebKit/i.test(comm) || comm === "WebKitWebDriver") continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0) * 1024;
      const entry = out.byName.get(comm) ?? { rss: 0, pss: 0 };
      entry.rss += kb("Rss");
      entry.pss += kb("Pss");
      out.byName.set(comm, entry);
      out.rss += kb("Rss");
      out.pss += kb("Pss");
    } catch {
      // A process that ended meanwhile, or one of another user.
    }
  }
  return out;
}

const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;

/** "RSS 1.0 MB, PSS 0.9 MB (quillock 0.3/0.2, WebKitWebProces …)". */
export function describeMemory(memory: ProcessMemory): string {
  const parts = [...memory.byName].map(([name, m]) => `${name} ${mb(m.rss)} / ${mb(m.pss)}`);
  return `RSS ${mb(memory.rss)}, PSS ${mb(memory.pss)} (RSS / PSS: ${parts.join(", ")})`;
}
