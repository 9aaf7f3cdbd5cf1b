// The desktop around the window: the X clipboard and the host's own dialogs,
// driven with xclip and xdotool as a user's keyboard would.
import { execFile, spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import type { WebDriver } from "selenium-webdriver";
import type { Harness } from "./harness";

const run = promisify(execFile);

// How long a dialog may take to act on the keys sent to it, on a loaded machine.
const KEYS_HANDLED_MS = 10_000;

export function desktop(harness: Harness) {
  const xdotool = async (...args: string[]): Promise<string> => (await run("xdotool", args, { env: harness.env })).stdout.trim();

  const clipboardText = async (): Promise<string> => {
    try {
      return (await run("xclip", ["-selection", "clipboard", "-o"], { env: harness.env })).stdout;
    } catch {
      return ""; // xclip fails when the clipboard holds no text
    }
  };

  // xclip takes the clipboard, then serves it from the background once the command has returned.
  const putOnClipboard = (text: string): Promise<void> =>
    new Promise((resolve, reject) => {
      const xclip = spawn("xclip", ["-selection", "clipboard", "-i"], { env: harness.env, stdio: ["pipe", "ignore", "ignore"] });
      xclip.on("error", reject);
      xclip.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xclip -i ended with ${code}`))));
      xclip.stdin.end(text);
    });

  const focusSaveDialog = async (): Promise<void> => {
    const id = (await xdotool("search", "--sync", "--onlyvisible", "--name", "^Save File$")).split("\n")[0];
    await xdotool("windowfocus", "--sync", id);
  };

  return {
    xdotool,
    clipboardText,
    putOnClipboard,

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

    /**
     * The name the save dialog offers, copied out of its name field (this
     * takes the clipboard). The keys reach the dialog when its process next
     * runs, which on a loaded machine can be long after xdotool has sent them:
     * a marker put on the clipboard first tells the dialog's copy from what was
     * there before, so the name is read once the copy has happened.
     */
    async suggestedSaveName(): Promise<string> {
      const marker = `not yet copied ${randomUUID()}`;
      await putOnClipboard(marker);
      await focusSaveDialog();
      await xdotool("key", "--clearmodifiers", "ctrl+a");
      await xdotool("key", "--clearmodifiers", "ctrl+c");
      const until = Date.now() + KEYS_HANDLED_MS;
      for (;;) {
        const copied = await clipboardText();
        if (copied !== marker) return copied;
        if (Date.now() > until) throw new Error("the save dialog's name field gave nothing to copy: it holds no name");
        await sleep(20);
      }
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
