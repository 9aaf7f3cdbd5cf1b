// The Send screens' icons beyond the shared set, from the same outline set.
export {
  Ban as BanIcon,
  Clock as ClockIcon,
  EllipsisVertical as MoreIcon,
  File as FileIcon,
  FileText as TextFileIcon,
  Link as LinkIcon,
  Plus as PlusIcon,
  Search as SearchIcon,
  Trash2 as TrashIcon,
  Upload as UploadIcon,
} from "lucide-react";
