import { describe, expect, it } from "vitest";
import { HostTransportError } from "../host_bindings/transportFailure";
import { ApiError } from "../server_api";
import { connectionFailure } from "../server_api/connectionFailure";
import { errorMessage } from "./errorMessage";

const refused = connectionFailure(
  "https://vault.example/api/ciphers",
  "POST",
  new HostTransportError({ kind: "refused", message: "Failed to connect to vault.example port 443: Connection refused" }),
);

describe("errorMessage", () => {
  // Without a fallback, the text a lower floor puts into its own message; with one, what a screen shows.
  it.each([
    ["an Error", new Error("Folder not found"), "Folder not found", "Folder not found"],
    ["an Error without text", new Error(""), "Error", "Could not save"],
    ["a thrown text", "Vault is locked", "Vault is locked", "Vault is locked"],
    ["an empty text", "", "", "Could not save"],
    ["a server refusal", new ApiError("Invalid folder", 400, { message: "Invalid folder" }), "Invalid folder", "Invalid folder"],
    [
      "a transport failure, summary over the host's text",
      refused,
      "Could not reach https://vault.example: the server refused the connection\nFailed to connect to vault.example port 443: Connection refused",
      "Could not reach https://vault.example: the server refused the connection\nFailed to connect to vault.example port 443: Connection refused",
    ],
    ["null", null, "null", "Could not save"],
    ["undefined", undefined, "undefined", "Could not save"],
  ])("%s", (_case, failure, bare, withFallback) => {
    expect([errorMessage(failure), errorMessage(failure, "Could not save")]).toEqual([bare, withFallback]);
  });
});
