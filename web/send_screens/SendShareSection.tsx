import { Button, errorMessage, formatDateTime, Section, SectionBody } from "../ui_foundation";
import type { DecryptedSend } from "../vault_crypto";
import { BanIcon, ClockIcon, LinkIcon } from "./icons";
import { sendLink, type SendActions } from "./useSendActions";

function linkText(send: DecryptedSend): string {
  try {
    return sendLink(send);
  } catch (error) {
    return errorMessage(error);
  }
}

export function SendShareSection({ send, actions }: { send: DecryptedSend; actions: SendActions }) {
  return (
    <Section title="Share">
      <SectionBody>
        <p className="font-mono text-sm break-all text-muted">{linkText(send)}</p>
        <div className="flex flex-wrap gap-2">
          <Button type="button" variant="secondary" size="sm" onClick={() => void actions.copyLink(send)}>
            <LinkIcon className="size-4" />
            Copy link
          </Button>
          {send.hasPassword && (
            <Button type="button" variant="secondary" size="sm" onClick={() => void actions.removePassword(send)}>
              <BanIcon className="size-4" />
              Remove password
            </Button>
          )}
        </div>
        <p className="flex items-center gap-1.5 text-xs text-muted">
          <ClockIcon aria-hidden="true" className="size-3.5" />
          Last edited {formatDateTime(send.revisionDate)}
        </p>
      </SectionBody>
    </Section>
  );
}
