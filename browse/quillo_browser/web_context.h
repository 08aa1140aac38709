#pragma once

#include <webkit2/webkit2.h>

namespace quillo {

// Whether the contexts of a helper share one network process (each with its own session in it),
// so that a spoof's window only has to start its web process; or each has one of its own, so
// that a page that floods its network process (with thousands of cookies, say) holds up no other
// page: a check's, whose hostile page must cost its own entry only.
enum class NetworkProcesses { Shared, OnePerContext };

// A web context of its own for one spoof: its window and the windows its pages open share it,
// and nothing else does, so no cookie, storage or cache of one spoof reaches the next one
// opened in the same helper. The caller owns the returned reference; each web view made with
// it holds one of its own, so the context goes with its last view. Its web processes load the
// helper's module from the helper's own folder (see module_messages.h). Its downloads are
// refused (see downloads.h).
WebKitWebContext* newSpoofContext(NetworkProcesses network);

// The settings of a spoof's view: WebKit's developer extras (its inspector) are on. On a
// machine with no GPU render node (/dev/dri/renderD*), WebKit would draw pages through Mesa's
// software GL and copy them out: there, pages are drawn without GL, which spares the processor
// that emulation and starts a web process sooner. The caller owns the returned reference.
WebKitSettings* newSpoofSettings();

// Whether the machine has a GPU render node (/dev/dri/renderD*).
bool hasGpuRenderNode();

}  // namespace quillo
