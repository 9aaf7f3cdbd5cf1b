// The import's and the export's work under the store: the readers of the five
// import formats, the import's requests, and the four export documents. The
// store runs them with the keys; the screens take only the format table, the
// types and the errors they tell apart.

export {
  type ExportFormat,
  exportAccountEncryptedJson,
  exportCsv,
  exportFileName,
  exportPasswordProtectedJson,
  exportPlainJson,
  leftOutOfCsv,
  type ExportType,
} from "./exportDocuments";
export { unreadableForExport } from "./exportItem";
export { IMPORT_FORMATS, type ImportFormatValue } from "./importFormats";
export type { ImportParseResult } from "./importResult";
export { FilePasswordRequiredError, parseImportFile } from "./parseImportFile";
export { parseImportFileOffThread } from "./parseOffThread";
export { type ImportProgress, type ImportRun, runImport } from "./runImport";
