/*
 * Calls a browser helper's CheckSpoof method over D-Bus and turns the reply into a CheckReport.
 * startCheckSpoof sends the call through the generated proxy without waiting. checkReportOf blocks
 * on the pending reply and fills in either the error text or the record and PNG. callCheckSpoof
 * does both in turn.
 */
#include "tests/support/spoof_check_client.h"

#include "browse/check_answer.h"
#include "browse/helper_bus.h"
#include "browser_proxy.h"  // made from org.quillo.Browser1.xml

namespace quillo::test {
namespace {

// Beyond the check's own bound: room for a busy machine.
constexpr int kAnswerSlackMs = 60000;

}  // namespace

// The D-Bus wait is the check's own bound plus a minute, so 5000 ms gives 65000 ms and the
// helper's own timeout answers before the call gives up.
int checkAnswerWaitMs(unsigned timeoutMs) { return static_cast<int>(timeoutMs) + kAnswerSlackMs; }

CheckCall startCheckSpoof(const QDBusConnection& connection, const QString& service,
                          const std::string& target, const std::string& referrer,
                          unsigned timeoutMs, const QVariantMap& options) {
    OrgQuilloBrowser1Interface helper(service, kHelperObjectPath, connection);
    // This replaces the proxy's default call timeout, which could end a check that is still within
    // timeoutMs.
    helper.setTimeout(checkAnswerWaitMs(timeoutMs));
    return helper.CheckSpoof(QByteArray::fromStdString(target), QByteArray::fromStdString(referrer),
                             timeoutMs, options);
}

CheckReport checkReportOf(CheckCall& call) {
    call.waitForFinished();
    CheckReport report;
    if (call.isError()) {
        report.callError = call.error().message().toStdString();
        // A failed call with an empty message still gets a non-empty callError, because an empty
        // callError means the call was answered.
        if (report.callError.empty()) report.callError = "no answer";
        return report;
    }
    // Only the SpoofRecord base of the report is assigned, so callError stays empty and png is set
    // next.
    static_cast<SpoofRecord&>(report) = recordOf(call.argumentAt<0>());
    report.png = call.argumentAt<1>();
    return report;
}

CheckReport callCheckSpoof(const QDBusConnection& connection, const QString& service,
                           const std::string& target, const std::string& referrer,
                           unsigned timeoutMs, const QVariantMap& options) {
    CheckCall call = startCheckSpoof(connection, service, target, referrer, timeoutMs, options);
    return checkReportOf(call);
}

}  // namespace quillo::test
