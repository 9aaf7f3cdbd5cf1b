// The component kit the screens and the application root are built from:
// layout, controls, dialogs and the master-password re-prompt, the hooks they
// share, the display helpers and the icon set.

// Layout and display
export { AccountMenu } from "./AccountMenu";
export { AuthLayout } from "./AuthLayout";
export { Avatar } from "./Avatar";
export { Badge, type BadgeTone } from "./Badge";
export { Callout } from "./Callout";
export { ColoredPassword } from "./ColoredPassword";
export { EmptyState } from "./EmptyState";
export { ListRow } from "./ListRow";
export { AppLogo } from "./Logo";
export { Page, PageContent, PageHeader } from "./Page";
export { Divider, FieldRow, Section, SectionBody } from "./Section";
export { Spinner } from "./Spinner";
export { Toaster } from "./Toaster";

// Controls
export { ActionMenu, type ActionMenuItem } from "./ActionMenu";
export { Button } from "./Button";
export { Checkbox } from "./Checkbox";
export { CopyButton } from "./CopyButton";
export { FormError, useFormError } from "./FormError";
export { FIELD_CLASSES } from "./FormField";
export { IconButton } from "./IconButton";
export { NumberField } from "./NumberField";
export { NumberStepper } from "./NumberStepper";
export { PasswordInput } from "./PasswordInput";
export { SearchInput } from "./SearchInput";
export { SegmentedControl } from "./SegmentedControl";
export { Select } from "./Select";
export { NO_SERVER_MESSAGE, ServerUrlPicker } from "./ServerUrlPicker";
export { TextArea } from "./TextArea";
export { TextInput } from "./TextInput";
export { ToggleRow } from "./ToggleRow";

// Dialogs, the re-prompt and the guard of a changed form
export { DialogFooter } from "./DialogFooter";
export { MessageLines } from "./MessageLines";
export { Modal } from "./Modal";
export { NameDialog } from "./NameDialog";
export { confirmDialog, ConfirmHost } from "./confirmDialog";
export { clearRepromptCache, ensureReprompt, RepromptHost, requestMasterPassword } from "./reprompt";
export { requestClose, requestLock, UnsavedChangesGuard } from "./UnsavedChangesGuard";

// Hooks and focus
export { useAppState } from "./useAppState";
export { useBusy } from "./useBusy";
export { useFocusAdded } from "./useFocusAdded";
export { useFocusKeptOnRemoval } from "./useFocusKeptOnRemoval";
export { useRovingGrid } from "./useRovingGrid";
export { FOCUS_FALLBACK, useTakeLostFocus } from "./useTakeLostFocus";
export { firstTabStopIn } from "./dialogFocus";
export { focusByKey } from "./focusByKey";

// Texts and helpers
export { applyImagePolicy } from "./contentPolicy";
export { isValidEmail } from "./emailAddress";
export { errorMessage } from "./errorMessage";
export { formatDateTime } from "./formatDateTime";
export { joinClasses } from "./joinClasses";
export { serverAddressText } from "./serverAddressText";
export { TWO_STEP_PROVIDER_INFO } from "./twoStepProviders";

// Icons
export {
  BanIcon,
  BuildingIcon,
  CardIcon,
  CheckIcon,
  ChevronDownIcon,
  ChevronLeftIcon,
  CircleAlertIcon,
  CircleCheckIcon,
  ClockIcon,
  CloneIcon,
  CopyIcon,
  DownloadIcon,
  ExternalLinkIcon,
  EyeIcon,
  EyeOffIcon,
  FileIcon,
  FingerprintIcon,
  FolderIcon,
  FolderOpenIcon,
  FolderPlusIcon,
  GeneratorIcon,
  HistoryIcon,
  type Icon,
  IdentityIcon,
  HourglassIcon,
  InfoIcon,
  KeyIcon,
  LaunchIcon,
  LayersIcon,
  LinkIcon,
  LoaderIcon,
  LockIcon,
  LoginIcon,
  LogOutIcon,
  MoreIcon,
  MyVaultIcon,
  NewKeyIcon,
  NoteIcon,
  PaletteIcon,
  PaperclipIcon,
  PencilIcon,
  PlusIcon,
  RegenerateIcon,
  RestoreIcon,
  SearchIcon,
  SendIcon,
  ServerIcon,
  SettingsIcon,
  ShieldAlertIcon,
  ShieldCheckIcon,
  ShieldIcon,
  SquareIcon,
  SshKeyIcon,
  StarIcon,
  SyncIcon,
  TextFileIcon,
  TrashIcon,
  UnknownKindIcon,
  UploadIcon,
  UserPlusIcon,
  VaultIcon,
  WandIcon,
} from "./icons";
export { useRowWindow } from "./useRowWindow";
export { drawnRows, WindowedRows } from "./WindowedRows";
