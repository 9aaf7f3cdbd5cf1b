// The six platform services, registered in this order: http,
// clipboard-manager, opener, dialog, fs, os. Every command below is
// addressed as "plugin:<service>|<command>", registered with its thread and
// errors in the shell's command table (shell/command_table.h), admitted by
// the permission table first, and mirrored one-for-one by
// web/host_bindings/<service>.ts.
//
// "http" (transfers run on the blocking pool; answers are posted back):
//   fetch {method, url, headers: [[name, value]...], body: base64 | null,
//          bodyLength?, maxRedirections?, connectTimeout? (ms), proxy?, danger?}
//     -> request handle (number). Refused: a URL outside the scope
//     ("url not allowed on the configured scope: <url>"), a proxy or
//     relaxed certificate checks, a malformed method or header, a header
//     that frames or routes the request ("header not allowed: <name>":
//     Content-Length, Transfer-Encoding, Host, Connection, Upgrade, Expect,
//     TE, Trailer, Keep-Alive, Proxy-*). The limits of TransferLimits
//     hold: without connectTimeout a transfer may take 30 s to connect; one
//     that moves no byte for 60 s, or fewer than 1 KiB within 60 s, fails,
//     and so does a response body over 1 GiB (as decoded), each with its own
//     message; time spent waiting for the page to read counts for none of
//     them. Redirects are followed within the request's origin only, their
//     address read as curl follows it; one to another origin fails the
//     request ("redirect to another origin refused: <address>") before
//     anything is sent there, and so does one whose address cannot be read so
//     ("redirect to an address that cannot be read refused: <address>");
//     every request curl is about to send, redirected or not, is checked once
//     more against the request's origin.
//     With bodyLength (and no body) -> {rid, body: address}: the page POSTs
//     the body's bytes in chunks, the first to that address, each answered
//     200 with the next chunk's address as text ("" once bodyLength bytes
//     have come) or 409 with the refusal. The first chunk starts the
//     transfer, which sends the body as it comes; a chunk is answered once
//     fewer than 16 MiB of the body wait to be sent, so the page writes no
//     faster than the server takes it. A server that answers (or a transfer
//     that ends) before the whole body came takes no more: the chunks are
//     answered "" from then on, and fetch_send gives its answer. A redirect
//     that would send such a body again fails the transfer.
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value]...], rid, body, partSize}
//     where `rid` is the body handle and `body` the address the page (or a
//     worker of the page) GETs the response body's first part from, as bytes,
//     while the transfer delivers it: at most partSize bytes (8 MiB), with
//     the next part's address in the header "Quillock-Next-Part"; a shorter
//     part is the last, and a whole one ends only once the next is taken (the
//     page reads partSize bytes of it, not to its end). The next part may be
//     taken while this one is read (one part ahead at most): its bytes wait
//     for this part's last. Header bytes and the status text as ISO-8859-1
//     text.
//     A transfer that fails before its head answers
//     {failure: {kind, message, redirect?, certificate?}}: the transport's
//     error text as `message`, and its kind (FailureKind by
//     failure_kind_name: unknown-host, refused, unreachable, connect-timeout,
//     not-reached, certificate, secure-connection, not-https, not-http,
//     no-answer,
//     reset, cut-off, timed-out, too-slow, too-large, redirect-refused,
//     redirect-unreadable, too-many-redirects, cancelled, failed), with the
//     address a refused redirect named, and for a certificate what is wrong
//     with it (self-signed, unknown-issuer, expired, not-yet-valid,
//     wrong-name) when the check tells.
//     A transfer that fails or is cancelled fails the read and drops what it
//     had buffered. A part closed before its end ends the transfer and its
//     connection: the web view drains a part at once, whatever the page's
//     reader does, so that close is how a read the page gives up is seen.
//     The transfer waits while 1 MiB is buffered beyond the part being read.
//   fetch_cancel {rid} -> null; aborts the request behind a request handle.
//   fetch_cancel_body {rid} -> null, or the failure {kind, message,
//     redirect?, certificate?} that ended the transfer; releases a body
//     handle (aborting the transfer when it is still running). The page
//     sends it for every body it gives up.
//   Addresses are <app origin>/__body/<token>, served by the app scheme
//   only to the main web view while it shows the app origin. A token is 32
//   random bytes, handed out only in the key-checked answers above and in
//   the header "Quillock-Next-Part"; it names one body once (the first
//   request takes it) and goes when its transfer ends or is cancelled.
//   Anything else there, and every refusal, is the same 404.
//
// "clipboard-manager" (main loop):
//   write_text {text} -> null; every copy carries the password-manager hint.
//   read_text {} -> the clipboard's text; fails when it holds no text.
//   clear {text, after_ms?} -> null; empties the clipboard only while it
//     still holds `text` as Quillock wrote it, compared byte for byte with
//     what was written (not with what the clipboard reads back), so a later
//     copy, the user's or Quillock's own, is left alone. With `after_ms` it
//     answers at once and empties the clipboard that many milliseconds later
//     if it still holds that same write then.
//
// "opener" (main loop): open_url {url} -> null; http, https, mailto and
//   tel addresses only, handed to the desktop's default handler.
//
// "dialog" (main loop, non-blocking):
//   save {defaultPath?} -> the chosen path, or null when cancelled.
//   message {message} -> null once the box is closed.
//
// "fs" (blocking pool): write_file, the file's bytes as the request body
//   and its absolute path, percent-encoded, in the header "path" -> null.
//   The bytes go to a new file of mode 0600 in the target folder, which is
//   then renamed over the target.
//
// "os": no commands; the facts are a frozen object on the page's window.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/service.h"

namespace quillock::services {

ServiceRegistration http_service();
ServiceRegistration clipboard_service();
ServiceRegistration opener_service();
ServiceRegistration dialog_service();
ServiceRegistration fs_service();
ServiceRegistration os_service(const nlohmann::ordered_json& facts);

// The os service's page script: the facts on `window.__QUILLOCK_OS__`,
// frozen, members in order.
std::string os_facts_script(const nlohmann::ordered_json& facts);

}  // namespace quillock::services
