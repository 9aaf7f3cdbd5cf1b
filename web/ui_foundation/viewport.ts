// Below the md breakpoint (768 px) dialogs and menus become bottom sheets.
const PHONE_QUERY = "(max-width: 767px)";

export function isPhoneWidth(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(PHONE_QUERY).matches;
}
