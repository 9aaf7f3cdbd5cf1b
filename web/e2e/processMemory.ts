// Reads the memory of a running program, as anyone who gets to the unlocked
// machine could (as root, or as the same user with ptrace allowed): every
// readable mapping with resident pages of every process, through
// /proc/<pid>/mem, searched for given byte strings.
import { closeSync, openSync, readFileSync, readSync } from "node:fs";
import { childProcesses } from "./programWatch";

export interface Needle {
  name: string;
  bytes: Uint8Array;
}

/** A text's forms in memory: its UTF-8 (or Latin-1, for ASCII the same) and its UTF-16LE bytes. */
export function textNeedles(name: string, text: string): Needle[] {
  return [
    { name: `${name} (UTF-8)`, bytes: Buffer.from(text, "utf8") },
    { name: `${name} (UTF-16)`, bytes: Buffer.from(text, "utf16le") },
  ];
}

/** A key's raw bytes, whole and each half, and its base64 text. */
export function keyNeedles(name: string, key: Uint8Array): Needle[] {
  const half = key.length / 2;
  return [
    { name, bytes: key },
    ...(key.length >= 64
      ? [
          { name: `${name}, first half`, bytes: key.subarray(0, half) },
          { name: `${name}, second half`, bytes: key.subarray(half) },
        ]
      : []),
    ...textNeedles(`${name} as base64`, Buffer.from(key).toString("base64")),
  ];
}

/** `pid` and every process beneath it. */
function processTree(pid: number): { pid: number; name: string }[] {
  return childProcesses(pid).flatMap((child) => [child, ...processTree(child.pid)]);
}

interface Region {
  start: bigint;
  end: bigint;
}

const PAGE = 4096n;
// A mapping larger than this with fewer pages resident is read page run by page run.
const SPARSE_BYTES = 64n * 1024n * 1024n;

/** The readable mappings that hold resident pages (a reservation never touched holds nothing). */
function residentRegions(pid: number): { region: Region; rss: bigint }[] {
  const regions: { region: Region; rss: bigint }[] = [];
  let current: (Region & { readable: boolean }) | null = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S{4}) /.exec(line);
    if (head) {
      current = { start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), readable: head[3][0] === "r" };
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && current?.readable && Number(rss[1]) > 0) regions.push({ region: current, rss: BigInt(rss[1]) * 1024n });
  }
  return regions;
}

/** The runs of pages of `region` that are in memory or swapped out, from /proc/<pid>/pagemap. */
function presentRuns(pagemap: number, region: Region): Region[] {
  const runs: Region[] = [];
  const pages = (region.end - region.start) / PAGE;
  const batch = 65536n;
  const entries = Buffer.alloc(Number(batch) * 8);
  let run: Region | null = null;
  for (let first = 0n; first < pages; first += batch) {
    const count = pages - first < batch ? pages - first : batch;
    const read = readSync(pagemap, entries, 0, Number(count) * 8, (region.start / PAGE + first) * 8n);
    for (let i = 0; i < read / 8; i++) {
      const flags = entries.readUInt32LE(i * 8 + 4);
      const at = region.start + (first + BigInt(i)) * PAGE;
      if ((flags & 0xc0000000) !== 0) {
        if (run && run.end === at) run.end = at + PAGE;
        else runs.push((run = { start: at, end: at + PAGE }));
      }
    }
  }
  return runs;
}

const CHUNK = 16 * 1024 * 1024;

/** The names of the needles found anywhere in `pid`'s memory. */
function findInProcess(pid: number, needles: Needle[]): Set<string> {
  const found = new Set<string>();
  const overlap = Math.max(...needles.map((n) => n.bytes.length)) - 1;
  const buffer = Buffer.alloc(CHUNK + overlap);
  const mem = openSync(`/proc/${pid}/mem`, "r");
  const pagemap = openSync(`/proc/${pid}/pagemap`, "r");
  const search = (region: Region) => {
    let carried = 0;
    for (let at = region.start; at < region.end; at += BigInt(CHUNK)) {
      const want = Number(region.end - at < BigInt(CHUNK) ? region.end - at : BigInt(CHUNK));
      let read: number;
      try {
        read = readSync(mem, buffer, carried, want, at);
      } catch {
        return; // a mapping that went away or cannot be read (a device's)
      }
      const view = buffer.subarray(0, carried + read);
      for (const needle of needles) if (!found.has(needle.name) && view.indexOf(needle.bytes) >= 0) found.add(needle.name);
      carried = Math.min(overlap, view.length);
      view.copyWithin(0, view.length - carried);
      if (read < want) return;
    }
  };
  try {
    for (const { region, rss } of residentRegions(pid)) {
      const size = region.end - region.start;
      if (size > SPARSE_BYTES && rss * 2n < size) presentRuns(pagemap, region).forEach(search);
      else search(region);
    }
  } finally {
    closeSync(mem);
    closeSync(pagemap);
  }
  return found;
}

/** For each process of the program (the host and every process beneath it), what of `needles` its memory holds. */
export function findInProgram(hostPid: number, needles: Needle[]): { process: string; found: string[] }[] {
  const processes = [{ pid: hostPid, name: "host" }, ...processTree(hostPid)];
  return processes.map(({ pid, name }) => {
    let found: string[];
    try {
      found = [...findInProcess(pid, needles)].sort();
    } catch {
      found = []; // ended meanwhile
    }
    return { process: `${name} ${pid}`, found };
  });
}
