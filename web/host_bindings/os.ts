// The host's "os" service: facts read synchronously from the frozen object
// the host puts on the page.

export function osFacts(): QuillockOsFacts {
  const facts = globalThis.window?.__QUILLOCK_OS__;
  if (!facts) throw new Error("the host's OS facts are not available");
  return facts;
}

export function platform(): string {
  return osFacts().platform;
}
