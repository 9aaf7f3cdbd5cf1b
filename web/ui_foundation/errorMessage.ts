import { reasonOf } from "../bytes";

/** The text a screen shows for a failure: its own message, else the screen's fallback (or, without one, the value as text). */
export const errorMessage: (error: unknown, fallback?: string) => string = reasonOf;
