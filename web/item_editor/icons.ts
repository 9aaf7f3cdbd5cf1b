// The item form's and the generator's icons, from the kit's one icon set.
export { HistoryIcon, NewKeyIcon, PlusIcon, RegenerateIcon, ShieldIcon, TrashIcon, WandIcon } from "../ui_foundation";
