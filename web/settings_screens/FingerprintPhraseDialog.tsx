import { Fragment, useEffect, useState } from "react";
import { openExternalUrl } from "../app_state";
import { Button, Modal, Spinner, useAppState } from "../ui_foundation";
import { fingerprintPhrase } from "./fingerprintPhrase";
import { ExternalLinkIcon } from "./icons";

// A neutral page on what a public-key fingerprint is and why people compare them.
const HELP_URL = "https://en.wikipedia.org/wiki/Public_key_fingerprint";

/** The account's own phrase joined by "-", or null when its private key is missing or does not open. */
async function ownFingerprintPhrase(userId: string, ownPublicKey: () => Promise<Uint8Array | null>): Promise<string | null> {
  try {
    const publicKey = await ownPublicKey();
    if (!publicKey) return null;
    const words = await fingerprintPhrase(userId, publicKey);
    return words.join("-");
  } catch (error) {
    console.warn("Could not derive the fingerprint phrase", error);
    return null;
  }
}

export interface FingerprintPhraseDialogProps {
  open: boolean;
  onClose: () => void;
}

export function FingerprintPhraseDialog({ open, onClose }: FingerprintPhraseDialogProps) {
  const account = useAppState((state) => state.account);
  const unlockedKeys = useAppState((state) => state.unlockedKeys);
  const ownPublicKey = useAppState((state) => state.ownPublicKey);
  // Undefined until the first answer; null when the phrase cannot be made.
  const [phrase, setPhrase] = useState<string | null | undefined>(undefined);

  useEffect(() => {
    if (!open || !account || !unlockedKeys) return;
    let current = true;
    // The key is the store's; account and unlockedKeys name the moments it may have changed.
    void ownFingerprintPhrase(account.userId, ownPublicKey).then((answer) => {
      if (current) setPhrase(answer);
    });
    return () => {
      current = false;
    };
  }, [open, account, unlockedKeys, ownPublicKey]);

  return (
    <Modal open={open} onClose={onClose} title="Fingerprint phrase">
      <p className="text-sm text-muted">
        Your account's fingerprint phrase. It can be used to verify your identity when sharing with others.
      </p>
      <div
        className="rounded-lg border border-line bg-surface px-4 py-3 font-mono font-semibold break-normal text-danger"
        data-testid="fingerprint-phrase"
      >
        {phrase === undefined ? <Spinner /> : phrase === null ? "Unavailable" : <PhraseWords phrase={phrase} />}
      </div>
      <div>
        <Button type="button" variant="link" onClick={() => void openExternalUrl(HELP_URL).catch(() => {})}>
          Learn more <ExternalLinkIcon aria-hidden="true" className="size-4" />
        </Button>
      </div>
    </Modal>
  );
}

// Lines break only after a word's hyphen, never inside a word.
function PhraseWords({ phrase }: { phrase: string }) {
  const words = phrase.split("-");
  return (
    <>
      {words.map((word, index) => (
        <Fragment key={index}>
          {word}
          {index < words.length - 1 && (
            <>
              -<wbr />
            </>
          )}
        </Fragment>
      ))}
    </>
  );
}
