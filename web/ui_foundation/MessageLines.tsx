// A message's first line is for everyone; what follows it (a transport's own
// error text) is kept smaller beneath, for whoever needs it.
export function MessageLines({ text }: { text: string }) {
  const cut = text.indexOf("\n");
  if (cut < 0) return <>{text}</>;
  return (
    <>
      {text.slice(0, cut)}
      <span className="mt-1 block text-[11px] font-normal break-all opacity-80">{text.slice(cut + 1)}</span>
    </>
  );
}
