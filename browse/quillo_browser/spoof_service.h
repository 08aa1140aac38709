#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_check.h"
#include "browser_bus.h"  // made from org.quillo.Browser1.xml by gdbus-codegen

namespace quillo {

// The helper's way in: the interface of browse/org.quillo.Browser1.xml, exported on a D-Bus
// connection, the session bus or Quillo's private one, one handler per method. OpenSpoof opens
// the spoof in a new window and answers once the window exists; CheckSpoof and CheckTyped load
// it in a view that is never shown and answer with what happened (see spoof_check.h), several
// at once. A request neither can take (a target or referrer holding a line break or NUL) is
// answered with the error and loads nothing; so is a check past the most one caller may have
// under way.
//
// On the bus, the checks of a caller whose name leaves the bus end with it: nobody is left to
// read their answers. On a private connection, the helper ends them when the connection closes.
class SpoofService {
public:
    // `opened`, when given, is told after each spoof window opened.
    SpoofService(SparePool& spares, SpoofChecks& checks, std::function<void()> opened = {});
    ~SpoofService();
    SpoofService(const SpoofService&) = delete;
    SpoofService& operator=(const SpoofService&) = delete;

    // Exports the interface on `connection`; tells whether it could.
    bool exportOn(GDBusConnection* connection);

private:
    static gboolean handleOpenSpoof(QuilloBrowser1* skeleton, GDBusMethodInvocation* invocation,
                                    GVariant* target, GVariant* referrer, SpoofService* service);
    static gboolean handleCheckSpoof(QuilloBrowser1* skeleton, GDBusMethodInvocation* invocation,
                                     GVariant* target, GVariant* referrer, guint timeoutMs,
                                     GVariant* options, SpoofService* service);
    static gboolean handleCheckTyped(QuilloBrowser1* skeleton, GDBusMethodInvocation* invocation,
                                     GVariant* target, guint timeoutMs, GVariant* options,
                                     SpoofService* service);
    static void callerVanished(GDBusConnection*, const gchar* name, gpointer service);

    void check(GDBusMethodInvocation* invocation, GVariant* target,
               std::optional<std::string> referrer, guint timeoutMs, GVariant* options);
    // Watches a caller on the bus while it has checks under way.
    void watchCaller(GDBusConnection* connection, const std::string& caller);
    void checkEnded(const std::string& caller);

    SparePool& spares_;
    SpoofChecks& checks_;
    std::function<void()> opened_;
    QuilloBrowser1* skeleton_;
    std::map<std::string, guint> watchedCallers_;  // their unique names, and the watches
};

}  // namespace quillo
