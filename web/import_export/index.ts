// Import and export of the personal vault.

export { ExportVaultScreen } from "./ExportVaultScreen";
export { ImportItemsScreen } from "./ImportItemsScreen";
export {
  csvCell,
  type ExportFormat,
  exportAccountEncryptedJson,
  exportCsv,
  exportFileName,
  exportPasswordProtectedJson,
  exportPlainJson,
  type ExportType,
} from "./exportDocuments";
export { type ExportItem, toExportItem } from "./exportItem";
export { parseCsv } from "./parseCsv";
export { IMPORT_FORMATS, type ImportFormat, type ImportFormatValue } from "./importFormats";
export type { ImportParseResult } from "./importResult";
export { nameFromUrl } from "./csvDialects";
export { importItemToCipher } from "./importItemToCipher";
export { FilePasswordRequiredError, parseImportFile } from "./parseImportFile";
