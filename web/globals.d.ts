// Build-time settings replaced by the bundler.
declare const __DEFAULT_SERVER_URL__: string;
