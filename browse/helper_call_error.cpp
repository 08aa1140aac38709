/*
 * Sorts a failed helper call into two cases. A refusal named kHelperErrorName keeps the helper's
 * message and means a helper is there. Missing-name, object, interface or method errors, or no
 * reply while `early`, mark it absent.
 */
#include "browse/helper_call_error.h"

#include <QDBusError>

#include "browse/helper_bus.h"

namespace quillo {

HelperCallFailure helperCallFailure(const QDBusError& error, bool early) {
    if (error.name() == QLatin1String(kHelperErrorName))
        return {error.message().toStdString(), false};
    const bool absent =
        error.type() == QDBusError::ServiceUnknown ||
        error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownInterface ||
        error.type() == QDBusError::UnknownMethod || (error.type() == QDBusError::NoReply && early);
    return {"the browser helper did not answer (" + error.message().toStdString() + ")", absent};
}

}  // namespace quillo
