// The vault health reports over 50,000 items: the weak, reused and unsecured
// lists the health screen derives whenever the vault's items change, and the
// exposure check with a range service that answers at once (its digests and
// the grouping by prefix, without the network's time) and the exposed list
// drawn from its result. Beside the hashing of the distinct passwords:
// Python's hashlib hashing the same texts (their UTF-8 encoding timed, as
// ours is); beside the exposure check: the same check in Python (hash,
// group by prefix, look up each suffix), in the same run.
// Run: npx tsx bench/vault_health.bench.ts
import { createHash } from "node:crypto";
import {
  type BreachRange,
  checkExposedPasswords,
  exposedItems,
  healthReports,
  passwordDigest,
} from "../settings_screens/health/healthReports";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";
import { besideReference, hashlibExposureMs, hashlibSha1Ms } from "./references";

const SIZE = 50_000;
const ROUNDS = 5;

function makeVault(count: number): DecryptedCipher[] {
  const words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"];
  const items: DecryptedCipher[] = [];
  for (let i = 0; i < count; i++) {
    const kind = [CipherKind.Login, CipherKind.Login, CipherKind.Login, CipherKind.Card, CipherKind.SecureNote][i % 5];
    const item = newCipher(kind);
    item.id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    item.name = `${words[i % 10]} account ${i}`;
    item.deletedDate = i % 100 === 0 ? "2026-01-01T00:00:00Z" : null;
    item.viewPassword = i % 37 !== 0;
    if (item.login) {
      item.login.username = `user${i}`;
      // A mix of weak, shared and strong passwords, as a real vault holds.
      item.login.password =
        i % 9 === 0 ? `${words[i % 10]}${i % 100}` : i % 13 === 0 ? "Shared-Pass-2024!" : `Q${i}#x${words[(i >> 3) % 10]}!Vt${i % 97}z`;
      const scheme = i % 11 === 0 ? "http" : "https";
      item.login.uris = [
        { uri: `${scheme}://login${i}.${words[(i >> 2) % 10]}.example/signin`, match: null },
        { uri: `https://alt${i}.example`, match: null },
      ];
    }
    items.push(item);
  }
  return items;
}

const fmt = (value: number) => value.toLocaleString("en-US", { maximumFractionDigits: 1, minimumFractionDigits: 1 });

const items = makeVault(SIZE);
const times: number[] = [];
let lists = healthReports(items);
for (let round = 0; round < ROUNDS; round++) {
  const start = performance.now();
  lists = healthReports(items);
  times.push(performance.now() - start);
}
// The range service: every sixteenth distinct password is breached.
const distinct = [...new Set(lists.candidates.map((item) => item.login!.password))];
const ranges = new Map<string, Map<string, number>>();
distinct.forEach((password, i) => {
  const hex = createHash("sha1").update(password, "utf8").digest("hex");
  const range = ranges.get(hex.slice(0, 5)) ?? new Map<string, number>();
  range.set(hex.slice(5).toUpperCase(), i % 16 === 0 ? 42 : 0);
  ranges.set(hex.slice(0, 5), range);
});
// The best of three rounds, as for hashlib.
let hashMs = Infinity;
for (let round = 0; round < 3; round++) {
  const hashStart = performance.now();
  for (const password of distinct) passwordDigest(password);
  hashMs = Math.min(hashMs, performance.now() - hashStart);
}
let lookups = 0;
const noRange: BreachRange = new Map();
// The best of three rounds, as for its reference.
let checkMs = Infinity;
let exposure!: Awaited<ReturnType<typeof checkExposedPasswords>>;
for (let round = 0; round < 3; round++) {
  lookups = 0;
  const checkStart = performance.now();
  exposure = await checkExposedPasswords(lists.candidates, async (prefix) => {
    lookups++;
    return ranges.get(prefix) ?? noRange;
  });
  checkMs = Math.min(checkMs, performance.now() - checkStart);
}
const hashlibMs = hashlibSha1Ms(distinct);
const exposureReferenceMs = hashlibExposureMs(
  lists.candidates.map((item) => item.login!.password),
  Object.fromEntries([...ranges].map(([prefix, range]) => [prefix, Object.fromEntries(range)])),
);
const exposedStart = performance.now();
const exposed = exposedItems(lists.candidates, exposure);
const exposedMs = performance.now() - exposedStart;

times.sort((a, b) => a - b);
console.log(`vault health over ${SIZE.toLocaleString("en-US")} items (${ROUNDS} rounds):`);
console.log(
  `  weak, reused and unsecured lists: median ${fmt(times[Math.floor(ROUNDS / 2)])} ms, worst ${fmt(times[ROUNDS - 1])} ms` +
    ` (${lists.candidates.length} candidates; ${lists.weak.length} weak, ${lists.reused.length} reused, ${lists.unsecured.length} unsecured)`,
);
console.log(`  hashing ${distinct.length} distinct passwords (best of 3): ${besideReference(hashMs, hashlibMs, "hashlib")}`);
console.log(
  `  exposure check without the network (best of 3): ${besideReference(checkMs, exposureReferenceMs, "the same check in Python")} (${lookups} ranges asked for ${distinct.length} distinct passwords)`,
);
console.log(`  exposed list from a result of ${exposure.size} items: ${fmt(exposedMs)} ms (${exposed.length} rows)`);
