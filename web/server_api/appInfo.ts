// Product constants the screens show and the server sees.

export const APP_NAME = "Quillock";

/** The version of the server's own clients whose API this one speaks, as the server is told. */
export const CLIENT_VERSION = "2025.9.0";

/** This program's own version, from CMakeLists.txt. */
export const APP_VERSION: string = typeof __APP_VERSION__ === "string" ? __APP_VERSION__ : "";

/** The server this build is made for, or "" when the user picks one. */
export const DEFAULT_SERVER_URL: string = (typeof __DEFAULT_SERVER_URL__ === "string" ? __DEFAULT_SERVER_URL__ : "").replace(/\/+$/, "");
