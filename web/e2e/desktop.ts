// The desktop around the window: the X clipboard and the host's own dialogs,
// driven with xclip and xdotool as a user's keyboard would.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { WebDriver } from "selenium-webdriver";
import type { Harness } from "./harness";

const run = promisify(execFile);

export function desktop(harness: Harness) {
  const xdotool = async (...args: string[]): Promise<string> => (await run("xdotool", args, { env: harness.env })).stdout.trim();

  const clipboardText = async (): Promise<string> => {
    try {
      return (await run("xclip", ["-selection", "clipboard", "-o"], { env: harness.env })).stdout;
    } catch {
      return ""; // xclip fails when the clipboard holds no text
    }
  };

  const focusSaveDialog = async (): Promise<void> => {
    const id = (await xdotool("search", "--sync", "--onlyvisible", "--name", "^Save File$")).split("\n")[0];
    await xdotool("windowfocus", "--sync", id);
  };

  return {
    xdotool,
    clipboardText,

    /**
     * Hides the window and shows it again once the page knows it is hidden.
     * Without a window manager to minimise it, the window is withdrawn, which
     * hides the page just the same.
     */
    async hideWindowOnce(driver: WebDriver): Promise<void> {
      const window = (await xdotool("search", "--onlyvisible", "--name", "^Quillock$")).split("\n")[0];
      await xdotool("windowunmap", "--sync", window);
      await driver.wait(async () => driver.executeScript<boolean>("return document.hidden"), 10_000);
      await xdotool("windowmap", "--sync", window);
    },

    /** The name the save dialog offers, copied out of its name field (this takes the clipboard). */
    async suggestedSaveName(): Promise<string> {
      await focusSaveDialog();
      await xdotool("key", "--clearmodifiers", "ctrl+a");
      await xdotool("key", "--clearmodifiers", "ctrl+c");
      return clipboardText();
    },

    /** Types the path into the save dialog's name field and accepts it, or presses Escape. */
    async answerSaveDialog(answer: { path: string } | "cancel"): Promise<void> {
      await focusSaveDialog();
      if (answer === "cancel") {
        await xdotool("key", "--clearmodifiers", "Escape");
        return;
      }
      await xdotool("key", "--clearmodifiers", "ctrl+a");
      await xdotool("type", "--clearmodifiers", "--delay", "5", answer.path);
      await xdotool("key", "--clearmodifiers", "Return");
    },
  };
}
