import { type ReactNode, useMemo, useState } from "react";
import {
  Badge,
  type BadgeTone,
  Button,
  CircleAlertIcon,
  EmptyState,
  errorMessage,
  joinClasses,
  ListRow,
  Page,
  PageContent,
  PageHeader,
  Section,
  ShieldCheckIcon,
  useAppState,
} from "../../ui_foundation";
import { ItemIcon, itemSubtitle, itemViewPath } from "../../vault_items";
import type { DecryptedCipher } from "../../vault_crypto";
import { checkExposedPasswords, type ExposureResult, exposedItems, type HealthReport, healthReports } from "./healthReports";

const REPORTS: { id: HealthReport; label: string; description: string; empty: string; emptyBody?: string }[] = [
  {
    id: "weak",
    label: "Weak",
    description: "Weak passwords can be easily guessed by attackers. Change these passwords to strong ones using the password generator.",
    empty: "No weak passwords",
    emptyBody: "No items in your vault have weak passwords.",
  },
  {
    id: "reused",
    label: "Reused",
    description:
      "Reusing passwords makes it easier for attackers to break into multiple accounts. Change these passwords so that each is unique.",
    empty: "No reused passwords",
  },
  {
    id: "exposed",
    label: "Exposed",
    description:
      "Exposed passwords are passwords that have been uncovered in known data breaches. Checks are performed with Have I Been Pwned using k-anonymity — your passwords never leave this device.",
    empty: "No exposed passwords",
    emptyBody: "No items in your vault have passwords that have been exposed in known data breaches.",
  },
  {
    id: "unsecured",
    label: "Unsecured",
    description:
      "URLs that start with http:// don't use the best available encryption. Change the login URIs for these accounts to https:// for safer browsing.",
    empty: "No unsecured websites",
  },
];

interface Row {
  item: DecryptedCipher;
  badge?: { tone: BadgeTone; text: string };
}

export function VaultHealthScreen() {
  const ciphers = useAppState((state) => state.vault.ciphers);
  const toast = useAppState((state) => state.toast);
  const breachedRange = useAppState((state) => state.breachedRange);
  // Recomputed only when the vault's item list changes; the exposure result is not.
  const lists = useMemo(() => healthReports(ciphers), [ciphers]);
  const [selected, setSelected] = useState<HealthReport>("weak");
  const [exposure, setExposure] = useState<ExposureResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<{ checked: number; total: number } | null>(null);

  const checkExposure = async () => {
    setBusy(true);
    try {
      setExposure(await checkExposedPasswords(lists.candidates, breachedRange, (checked, total) => setProgress({ checked, total })));
    } catch (error) {
      toast(errorMessage(error, "Could not reach Have I Been Pwned"), "error");
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  const rows: Record<HealthReport, Row[] | null> = {
    weak: lists.weak.map(({ item, strength }) => ({
      item,
      badge: { tone: strength.score < 2 ? "danger" : "warning", text: strength.label },
    })),
    reused: lists.reused.map(({ item, count }) => ({ item, badge: { tone: "warning", text: `Reused ${count} times` } })),
    exposed:
      exposure &&
      exposedItems(lists.candidates, exposure).map(({ item, count }) => ({
        item,
        badge: { tone: "danger", text: `Exposed ${count.toLocaleString()}×` },
      })),
    unsecured: lists.unsecured.map((item) => ({ item })),
  };
  // The exposed pill counts the result as it was checked, so an item deleted since still counts.
  const counts: Record<HealthReport, number | null> = {
    weak: lists.weak.length,
    reused: lists.reused.length,
    exposed: exposure && exposure.size,
    unsecured: lists.unsecured.length,
  };
  const report = REPORTS.find((entry) => entry.id === selected)!;
  const shown = rows[selected];

  return (
    <Page>
      <PageHeader title="Vault health" back="/settings" />
      <PageContent>
        <div className="flex flex-wrap gap-2">
          {REPORTS.map(({ id, label }) => (
            <ReportPill key={id} selected={id === selected} onSelect={() => setSelected(id)}>
              {counts[id] === null ? label : `${label} (${counts[id]})`}
            </ReportPill>
          ))}
        </div>
        <p className="text-sm text-muted">{report.description}</p>
        {selected === "exposed" && (
          <div className="flex flex-wrap items-center gap-3">
            <Button variant="secondary" loading={busy} onClick={() => void checkExposure()}>
              {!busy && <CircleAlertIcon aria-hidden="true" className="size-4" />}
              {exposure ? "Check again" : "Check exposed passwords"}
            </Button>
            {busy && progress && (
              <span role="status" className="text-sm text-muted tabular-nums">
                {`${progress.checked.toLocaleString()} of ${progress.total.toLocaleString()} passwords checked`}
              </span>
            )}
          </div>
        )}
        {shown &&
          (shown.length === 0 ? (
            <EmptyState icon={<ShieldCheckIcon className="size-10 text-success" />} title={report.empty} body={report.emptyBody} />
          ) : (
            <Section>
              {shown.map(({ item, badge }) => (
                <ListRow
                  key={item.id}
                  icon={<ItemIcon cipher={item} />}
                  title={item.name}
                  subtitle={itemSubtitle(item)}
                  end={badge && <Badge tone={badge.tone}>{badge.text}</Badge>}
                  to={itemViewPath(item.id, "")}
                />
              ))}
            </Section>
          ))}
      </PageContent>
    </Page>
  );
}

function ReportPill({ selected, onSelect, children }: { selected: boolean; onSelect: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={joinClasses(
        "h-8 rounded-full border px-3.5 text-sm font-semibold transition-colors",
        "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary",
        selected ? "border-primary bg-primary text-on-primary" : "border-line text-muted hover:border-primary hover:text-primary",
      )}
    >
      {children}
    </button>
  );
}
