#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quillo {

// No page decides what is written on the user's disk. WebKit's own handling of a download
// picks a file in the download folder (or the home folder) by the name the server suggests,
// and on a name that exists it removed that file. So every download of a spoof's context (a
// link, a redirect, an answer meant to be saved rather than shown, a script's) is cancelled as
// it starts, before WebKit has chosen any file, and nothing is created, replaced or removed.
// Windows and checks tell their user (see browser_window.h, spoof_check.h).
void refuseDownloads(WebKitWebContext* context);

// What to call a refused download in a message: the file name the server suggested when it
// is known, else its address.
std::string downloadName(WebKitDownload* download);

}  // namespace quillo
