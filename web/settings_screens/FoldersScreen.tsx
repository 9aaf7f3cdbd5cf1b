import { useState } from "react";
import { Button, EmptyState, ListRow, Page, PageContent, PageHeader, Section, useAppState, WindowedRows } from "../ui_foundation";
import { FolderDialog } from "../vault_items";
import { FolderIcon, PlusIcon } from "./icons";

interface Editing {
  folder: { id: string; name: string } | null;
}

export function FoldersScreen() {
  const folders = useAppState((state) => state.vault.folders);
  const [editing, setEditing] = useState<Editing | null>(null);
  const newFolder = () => setEditing({ folder: null });

  return (
    <Page>
      <PageHeader
        title="Folders"
        back="/settings"
        actions={
          <Button type="button" size="sm" variant="ghost" onClick={newFolder}>
            <PlusIcon aria-hidden="true" className="size-4" /> New
          </Button>
        }
      />
      <PageContent>
        {folders.length === 0 ? (
          <EmptyState
            icon={<FolderIcon className="size-10" />}
            title="There are no folders to list"
            action={
              <Button type="button" onClick={newFolder}>
                New folder
              </Button>
            }
          />
        ) : (
          <Section>
            {/* A server may send a hundred thousand folders. */}
            <WindowedRows
              count={folders.length}
              rowSelector='[role="button"]'
              row={(index) => {
                const folder = folders[index];
                return (
                  <ListRow
                    key={folder.id}
                    icon={<FolderIcon className="size-5" />}
                    title={folder.name}
                    chevron
                    onClick={() => setEditing({ folder: { id: folder.id, name: folder.name } })}
                  />
                );
              }}
            />
          </Section>
        )}
      </PageContent>
      <FolderDialog open={editing !== null} onClose={() => setEditing(null)} folder={editing?.folder ?? null} />
    </Page>
  );
}
