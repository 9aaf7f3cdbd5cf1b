import { type ReactNode, useEffect, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { EmptyState, ensureReprompt, Page, PageContent, PageHeader, useAppState } from "../ui_foundation";
import { vaultListPath } from "../vault_items";
import type { DecryptedCipher } from "../vault_crypto";
import { ShieldIcon } from "./icons";
import { ItemEditForm } from "./ItemEditForm";
import { NEW_ITEM_QUERY_KEYS, readNewItemQuery } from "./itemFormRules";

/** The form of `/vault/new` (a new item or a clone) and of `/vault/:id/edit`. */
export function ItemEditScreen({ mode }: { mode: "add" | "edit" }) {
  const { id } = useParams();
  const { search } = useLocation();
  const edited = useAppState((s) => (mode === "edit" ? s.vault.ciphers.find((c) => c.id === id) : undefined)) ?? null;
  const query = mode === "add" ? readNewItemQuery(search) : {};
  const source = useAppState((s) => (query.clone === undefined ? undefined : s.vault.ciphers.find((c) => c.id === query.clone)));
  // Counts the fresh starts a form asked for (a newer version loaded over the typing).
  const [restarts, setRestarts] = useState(0);

  if (mode === "edit" && !edited) {
    return (
      <Page>
        <PageHeader title="Edit item" back={vaultListPath(search)} />
        <PageContent>
          <EmptyState icon={<ShieldIcon className="size-10" />} title="Item not found" />
        </PageContent>
      </Page>
    );
  }
  // A new item id or new-item key starts a fresh form; the list's own keys do not.
  const formKey = mode === "edit" ? `edit:${id}` : "new:" + NEW_ITEM_QUERY_KEYS.map((key) => query[key] ?? "").join("\u0000");
  return (
    // Refused, it goes to the list: the item's own view would only ask again.
    <RepromptGate key={formKey} item={edited ?? source ?? null} back={vaultListPath(search)}>
      <ItemEditForm key={restarts} edited={edited} query={query} onRestart={() => setRestarts((count) => count + 1)} />
    </RepromptGate>
  );
}

/**
 * However the form was reached (an item action, Back/Forward, a typed address,
 * an unlock), the secrets of an item that asks for re-prompt are shown only
 * after the master password; a refusal goes back.
 */
function RepromptGate({ item, back, children }: { item: DecryptedCipher | null; back: string; children: ReactNode }) {
  const navigate = useNavigate();
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    if (!item) return setPassed(true);
    let live = true;
    void ensureReprompt(item).then((ok) => {
      if (!live) return;
      if (ok) setPassed(true);
      else navigate(back, { replace: true });
    });
    return () => {
      live = false;
    };
    // Once per form: the gate is keyed like the form it guards.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return passed ? children : null;
}
