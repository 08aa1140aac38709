/*
 * Turns the helper's report map and picture into a CheckResult, and turns a result into a failure
 * message. An optional field becomes std::nullopt when its key is absent, so a missing status is
 * told apart from a status of 0. checkFailure checks in order: an error, a timeout, no status, and
 * a status of 400 or more. Only after these, and only when the Referer sent was an http or https
 * address, does it check whether document.referrer matches the header.
 */
#include "commands/check_result.h"

#include <QDBusArgument>
#include <QUrl>
#include <QVariantList>

namespace quillo::commands {
namespace {

template <typename T>
std::optional<T> field(const QVariantMap& map, const char* key) {
    // An absent key gives nullopt. A present value of another type converts as QVariant::value
    // does, which gives a default-constructed T when it cannot convert.
    const auto found = map.find(QLatin1String(key));
    if (found == map.end()) return std::nullopt;
    return found->value<T>();
}

// The hops arrive from D-Bus as an array still to be read (aa{sv}); a report made in the
// program holds a plain list.
std::vector<QVariantMap> hopMaps(const QVariant& hops) {
    std::vector<QVariantMap> maps;
    // A QDBusArgument is read one map at a time between beginArray and endArray. Any other value
    // is taken as a list of maps.
    if (hops.canConvert<QDBusArgument>() && hops.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument array = hops.value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QVariantMap map;
            array >> map;
            maps.push_back(map);
        }
        array.endArray();
        return maps;
    }
    for (const QVariant& hop : hops.toList()) maps.push_back(hop.toMap());
    return maps;
}

// The address in the form browsers give it, to compare two spellings of one referrer.
QString normalAddress(const QUrl& url) {
    QUrl normal = url.adjusted(QUrl::RemoveFragment);
    // The fragment, an empty path and the default port are ignored: an https address on port 443
    // with no path equals the same address with no port and the path "/". Every scheme other than
    // https gets 80 as its default port.
    if (normal.path().isEmpty()) normal.setPath("/");
    const int defaultPort = normal.scheme() == "https" ? 443 : 80;
    if (normal.port() == defaultPort) normal.setPort(-1);
    return normal.toString(QUrl::FullyEncoded);
}

}  // namespace

CheckResult checkResultFrom(const QVariantMap& report, const QByteArray& png) {
    CheckResult result;
    for (const QVariantMap& map : hopMaps(report.value("hops"))) {
        result.hops.push_back({map.value("method").toString(), map.value("address").toString(),
                               field<uint>(map, "status"), field<QByteArray>(map, "referer"),
                               field<QString>(map, "referrer_policy")});
    }
    result.finalAddress = field<QString>(report, "final_address");
    result.status = field<uint>(report, "status");
    result.documentReferrer = field<QString>(report, "document_referrer");
    result.title = field<QString>(report, "title");
    result.error = field<QString>(report, "error");
    // A report without timed_out counts as not timed out.
    result.timedOut = report.value("timed_out").toBool();
    result.png = png;
    return result;
}

CheckResult failedCheck(const QString& error) {
    CheckResult result;
    result.error = error;
    return result;
}

bool referrerIsUrl(const std::string& referrer) {
    const QUrl url(QString::fromStdString(referrer), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
           !url.host().isEmpty();
}

bool sameReferrer(const std::string& sent, const QString& documentReferrer) {
    const QUrl page(documentReferrer, QUrl::StrictMode);
    // Only the page's referrer is checked for validity here. Through checkFailure, the sent one
    // has already passed referrerIsUrl.
    return page.isValid() && normalAddress(QUrl(QString::fromStdString(sent), QUrl::StrictMode)) ==
                                 normalAddress(page);
}

// An empty string means the result passes. For example, a status of 404 gives "status 404".
QString checkFailure(const CheckResult& result, const std::string& referrerSent) {
    if (result.error) return *result.error;
    if (result.timedOut) return "the load did not end in time";
    if (!result.status) return "no answer from a server";
    if (*result.status >= 400) return "status " + QString::number(*result.status);
    // A Referer that is not an http or https address with a host is not compared with
    // document.referrer.
    if (!referrerIsUrl(referrerSent)) return {};
    if (!result.documentReferrer || !sameReferrer(referrerSent, *result.documentReferrer))
        return "document.referrer differs from the header";
    return {};
}

}  // namespace quillo::commands
