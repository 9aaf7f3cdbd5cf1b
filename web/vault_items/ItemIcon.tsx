import { useState } from "react";
import { siteIconUrl } from "../server_api";
import { useAppState } from "../ui_foundation";
import { CipherKind, type DecryptedCipher } from "../vault_crypto";
import { launchableUri } from "./itemDisplay";
import { itemTypeInfo, UNKNOWN_KIND_ICON } from "./itemTypeInfo";

// Icons that failed once stay on the kind's icon for the rest of the page's life.
const failedIcons = new Set<string>();

export function ItemIcon({ cipher, size = 28 }: { cipher: DecryptedCipher; size?: number }) {
  const showIcons = useAppState((s) => s.settings.showIcons);
  const [, setFailed] = useState(0);
  const uri = showIcons && cipher.type === CipherKind.Login ? launchableUri(cipher) : null;
  const src = uri ? siteIconUrl(uri) : null;
  const KindIcon = itemTypeInfo(cipher.type)?.icon ?? UNKNOWN_KIND_ICON;
  return (
    <span
      className="inline-flex shrink-0 items-center justify-center overflow-hidden rounded-md bg-surface-2"
      style={{ width: size, height: size }}
    >
      {src && !failedIcons.has(src) ? (
        <img
          src={src}
          alt=""
          loading="lazy"
          width={size - 4}
          height={size - 4}
          className="object-contain"
          onError={() => {
            failedIcons.add(src);
            setFailed((n) => n + 1);
          }}
        />
      ) : (
        <KindIcon className="text-muted" style={{ width: size - 6, height: size - 6 }} aria-hidden="true" />
      )}
    </span>
  );
}
