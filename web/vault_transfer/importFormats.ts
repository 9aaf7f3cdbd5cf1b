// The formats the import reads, in the order the format choice offers them.

export type ImportFormatValue = "bitwardenjson" | "bitwardencsv" | "chromecsv" | "firefoxcsv" | "genericcsv";

export interface ImportFormat {
  value: ImportFormatValue;
  label: string;
  /** The file chooser's filter. */
  accept: string;
}

export const IMPORT_FORMATS: readonly ImportFormat[] = [
  { value: "bitwardenjson", label: "Bitwarden / Vaultwarden (json)", accept: ".json,application/json" },
  { value: "bitwardencsv", label: "Bitwarden / Vaultwarden (csv)", accept: ".csv,text/csv" },
  { value: "chromecsv", label: "Chrome / Edge / Brave / Opera (csv)", accept: ".csv,text/csv" },
  { value: "firefoxcsv", label: "Firefox (csv)", accept: ".csv,text/csv" },
  { value: "genericcsv", label: "Other (csv with name, url, username, password)", accept: ".csv,text/csv" },
];
