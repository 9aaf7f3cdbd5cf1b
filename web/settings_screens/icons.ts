// The settings screens' icons, from the kit's one icon set.
export { ExternalLinkIcon, FolderIcon, InfoIcon, PaletteIcon, PlusIcon, ShieldIcon, TrashIcon } from "../ui_foundation";
