#pragma once

#include <gio/gio.h>

#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_check.h"

namespace quillo {

// What the service works with, all of the helper's application: the spares its windows take,
// the checks, and who is told after each spoof window opened (when set).
struct SpoofServiceParts {
    SparePool& spares;
    SpoofChecks& checks;
    void (*opened)(gpointer) = nullptr;
    gpointer data = nullptr;
};

// The helper's way in: the interface of browse/org.quillo.Browser1.xml, exported on a D-Bus
// connection, the session bus or Quillo's private one. OpenSpoof opens the spoof in a new
// window and answers once the window exists; CheckSpoof loads it in a view that is never shown
// and answers with what happened (see spoof_check.h), several at once. A request either cannot
// take (a target or referrer holding a line break or NUL) is answered with the error and loads
// nothing.
// Tells whether it could be exported.
bool exportSpoofService(GDBusConnection* connection, SpoofServiceParts parts);

}  // namespace quillo
