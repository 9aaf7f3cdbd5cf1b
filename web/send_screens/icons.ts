// The Send screens' icons, from the kit's one icon set.
export { BanIcon, ClockIcon, FileIcon, LinkIcon, MoreIcon, PlusIcon, TextFileIcon, TrashIcon, UploadIcon } from "../ui_foundation";
