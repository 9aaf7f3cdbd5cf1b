/**
 * Moves the focus for a key the user pressed, with its focus ring: the web
 * view counts a script's focus() as the keyboard's only when asked to.
 */
export function focusByKey(element: HTMLElement): void {
  // Not yet in TypeScript's DOM types.
  element.focus({ focusVisible: true } as FocusOptions);
}
