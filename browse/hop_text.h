#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browse/spoof_record.h"

namespace quillo {

// One request of a spoof's chain in plain words, as a window's "What was sent", the JUnit
// file's system-out and index.html all show it.

// Bytes as a person can read them exactly: printable ASCII as it is, a backslash doubled, and
// every other byte (a control byte, a byte of 128 and above) as \xNN.
std::string escapedBytes(std::string_view bytes);

// The lines of `hop`, none with a line break: its method and address, how the page moved on to
// it when it did (a meta refresh, a script, a form: see reachedByText), its status (or why none is
// known), the Referer sent or "(none sent)", then its Sec-Fetch-Site and the answer's
// Referrer-Policy when known. Every text of a page or a spoof file is escaped by escapedBytes.
std::vector<std::string> hopLines(const SpoofHop& hop);

// The request of `hop` as curl -v shows one it sends, each line marked "> ": its request line
// ("> GET /path?query HTTP/1.1"; over https, where WebKit does not tell the version, "HTTP/1.1 or
// HTTP/2"), its Host, then every header it went with (see
// SpoofHop::sentHeaders), every text escaped by escapedBytes. Empty when its headers are not known.
std::vector<std::string> requestLines(const SpoofHop& hop);

// What requestLines leave out: the headers of the connection's own that WebKit's network process
// adds as it sends each request.
extern const char kSentHeadersNote[];

// "Reached by: the page's meta refresh (after 2000 ms), 312 ms after the first request", for a
// request the page moved on to by itself; empty for the spoof's own and for a server redirect.
std::string reachedByText(const SpoofHop& hop);

}  // namespace quillo
