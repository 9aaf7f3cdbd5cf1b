// Item editing and the generators: the item form, the generator screen and
// dialog, SSH keys, and the generators themselves.

export { ItemEditScreen } from "./ItemEditScreen";
export { GeneratorScreen } from "./generator/GeneratorScreen";
export { GeneratorDialog } from "./generator/GeneratorDialog";
export { GeneratorPanel } from "./generator/GeneratorPanel";
export { generateSshKeyPair, sshFingerprint } from "./sshKeys";
export { CARD_BRANDS, detectCardBrand, EXPIRY_MONTHS, IDENTITY_TITLES, URI_MATCH_OPTIONS } from "./editChoices";
