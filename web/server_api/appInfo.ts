// Product constants the screens show and the server sees.

export const APP_NAME = "Quillock";

export const CLIENT_VERSION = "2025.9.0";

/** The server this build is made for, or "" when the user picks one. */
export const DEFAULT_SERVER_URL: string = (typeof __DEFAULT_SERVER_URL__ === "string" ? __DEFAULT_SERVER_URL__ : "").replace(/\/+$/, "");
