// The settings screens' icons beyond the shared set, from the same outline set.
export {
  ExternalLink as ExternalLinkIcon,
  Folder as FolderIcon,
  Info as InfoIcon,
  Palette as PaletteIcon,
  Plus as PlusIcon,
  Shield as ShieldIcon,
  Trash2 as TrashIcon,
} from "lucide-react";
