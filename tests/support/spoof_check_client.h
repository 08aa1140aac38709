#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QString>
#include <QVariantMap>
#include <string>

#include "browse/spoof_record.h"

namespace quillo::test {

// A CheckSpoof answer as a test reads it: the record (read as Quillo reads it), the PNG, or the
// call's error.
struct CheckReport : SpoofRecord {
    std::string callError;  // the D-Bus error's text; empty when the call was answered
    QByteArray png;
};

// How long to wait for a CheckSpoof answer: far longer than the check's own bound.
int checkAnswerWaitMs(unsigned timeoutMs);

// Calls CheckSpoof on `service` (empty on a private connection) over `connection`; its answer
// is read (waited for) by checkReportOf.
using CheckCall = QDBusPendingReply<QVariantMap, QByteArray>;
CheckCall startCheckSpoof(const QDBusConnection& connection, const QString& service,
                          const std::string& target, const std::string& referrer,
                          unsigned timeoutMs, const QVariantMap& options = {});
CheckReport checkReportOf(CheckCall& call);

// Both in one.
CheckReport callCheckSpoof(const QDBusConnection& connection, const QString& service,
                           const std::string& target, const std::string& referrer,
                           unsigned timeoutMs, const QVariantMap& options = {});

}  // namespace quillo::test
