import { useState } from "react";
import {
  Button,
  ColoredPassword,
  CopyButton,
  EmptyState,
  formatDateTime,
  IconButton,
  Modal,
  Page,
  PageContent,
  PageHeader,
  useAppState,
} from "../../ui_foundation";
import { HistoryIcon, TrashIcon } from "../icons";
import { GeneratorPanel } from "./GeneratorPanel";

export function GeneratorScreen() {
  const [historyOpen, setHistoryOpen] = useState(false);
  return (
    <Page>
      <PageHeader
        title="Generator"
        actions={
          <IconButton label="Generator history" onClick={() => setHistoryOpen(true)}>
            <HistoryIcon className="size-5" />
          </IconButton>
        }
      />
      <PageContent>
        <GeneratorPanel />
      </PageContent>
      <GeneratorHistoryDialog open={historyOpen} onClose={() => setHistoryOpen(false)} />
    </Page>
  );
}

function GeneratorHistoryDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const history = useAppState((s) => s.generatorHistory);
  const clearGeneratorHistory = useAppState((s) => s.clearGeneratorHistory);
  return (
    <Modal
      open={open}
      onClose={onClose}
      wide
      title="Generator history"
      footer={
        history.length > 0 && (
          <Button variant="danger" onClick={clearGeneratorHistory}>
            <TrashIcon className="size-4" /> Clear history
          </Button>
        )
      }
    >
      {history.length === 0 ? (
        <EmptyState icon={<HistoryIcon className="size-10" />} title="Nothing to show yet" body="Generated values will appear here." />
      ) : (
        <ul className="flex flex-col divide-y divide-line/60 rounded-lg border border-line bg-surface">
          {history.map((entry) => (
            <li key={entry.value} className="flex items-center gap-2 px-4 py-2.5">
              <div className="flex min-w-0 flex-1 flex-col">
                <ColoredPassword value={entry.value} />
                <span className="text-xs text-muted">{formatDateTime(entry.date)}</span>
              </div>
              <CopyButton value={entry.value} label="Value" />
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
