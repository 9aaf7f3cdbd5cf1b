// Sends: the list of the account's Sends and the form that creates and edits them.

export { SendListScreen } from "./SendListScreen";
export { SendEditScreen } from "./SendEditScreen";
