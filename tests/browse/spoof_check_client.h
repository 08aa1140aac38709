#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace quillo::test {

// A CheckSpoof answer as a test reads it (see browse/helper_bus.h); a key the helper left out
// is nothing here.
struct CheckedHop {
    std::string method;
    std::string address;
    std::optional<unsigned> status;
    std::optional<std::string> referer;
    std::optional<std::string> referrerPolicy;
};
struct CheckReport {
    std::string callError;  // the D-Bus error's text; empty when the call was answered
    std::vector<CheckedHop> hops;
    std::optional<std::string> finalAddress;
    std::optional<unsigned> status;
    std::optional<std::string> documentReferrer;
    std::optional<std::string> title;
    std::optional<std::string> error;
    bool timedOut = false;
    QByteArray png;
};

// The CheckSpoof call to `service` (empty on a private connection), and how long to wait for
// its answer: far longer than the check's own bound.
QDBusMessage checkSpoofCall(const QString& service, const std::string& target,
                            const std::string& headers, unsigned timeoutMs);
int checkAnswerWaitMs(unsigned timeoutMs);

// The answer to such a call.
CheckReport checkReportOf(const QDBusMessage& reply);

// Makes the call over `connection` and waits for its answer.
CheckReport callCheckSpoof(const QDBusConnection& connection, const QString& service,
                           const std::string& target, const std::string& headers,
                           unsigned timeoutMs);

}  // namespace quillo::test
