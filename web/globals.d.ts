// Build-time settings replaced by the bundler.
declare const __DEFAULT_SERVER_URL__: string;
declare const __PWNED_PASSWORDS_URL__: string;
