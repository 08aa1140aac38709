#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

namespace quillo::commands {

// One request of a checked load, as the helper saw it go and come back.
struct CheckHop {
    QString method;
    QString address;
    std::optional<uint> status;             // none when no response came
    std::optional<QByteArray> referer;      // the exact bytes sent; none when none was sent
    std::optional<QString> referrerPolicy;  // the server's Referrer-Policy, if any
};

// What the check of one entry found. Each optional is empty where the helper did not know.
struct CheckResult {
    std::vector<CheckHop> hops;
    std::optional<QString> finalAddress;
    std::optional<uint> status;  // the landed page's
    std::optional<QString> documentReferrer;
    std::optional<QString> title;
    std::optional<QString> error;  // why the load failed, or why it never started
    bool timedOut = false;
    QByteArray png;
};

// The helper's report (its keys as in the CheckSpoof answer) and snapshot.
CheckResult checkResultFrom(const QVariantMap& report, const QByteArray& png);
CheckResult failedCheck(const QString& error);

// Whether the referrer is an http or https address: only then does the page's
// document.referrer have to name it.
bool referrerIsUrl(const std::string& referrer);

// Whether document.referrer names the referrer sent, as a browser writes an address: host in
// lower case and ASCII form, "/" for an empty path, no default port, no fragment.
bool sameReferrer(const std::string& sent, const QString& documentReferrer);

// An entry passes when its page landed (no error, within the wait) with a status below 400, and
// its document.referrer names the referrer sent wherever that is an address. Otherwise this
// says why not ("status 404"); empty when it passed.
QString checkFailure(const CheckResult& result, const std::string& referrerSent);
inline bool checkPassed(const CheckResult& result, const std::string& referrerSent) {
    return checkFailure(result, referrerSent).isEmpty();
}

}  // namespace quillo::commands
