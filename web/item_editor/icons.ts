// The item form's and the generator's icons beyond the shared set, from the same outline set.
export {
  History as HistoryIcon,
  KeyRound as NewKeyIcon,
  Plus as PlusIcon,
  RefreshCw as RegenerateIcon,
  Shield as ShieldIcon,
  Trash2 as TrashIcon,
  WandSparkles as WandIcon,
} from "lucide-react";
