import { BuildingIcon } from "./icons";
import { useVaultLookups } from "./useVaultLookups";

export function OwnerBadge({ organizationId }: { organizationId: string | null | undefined }) {
  const { orgs } = useVaultLookups();
  if (!organizationId) return null;
  const name = orgs.get(organizationId) ?? "Organization";
  return (
    <span
      title={`Owned by ${name}`}
      className="inline-flex max-w-32 shrink-0 items-center gap-1 rounded-full bg-primary-soft px-1.5 py-px text-[11px] font-semibold text-primary"
    >
      <BuildingIcon className="size-3 shrink-0" aria-hidden="true" />
      <span className="truncate">{name}</span>
    </span>
  );
}
