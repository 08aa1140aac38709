/*
 * Turns a SpoofRecord into a HAR log as indented JSON, with one page and an entry per request. The
 * journey's hops come first, in order, each matched to the first untaken document request with its
 * address, or rebuilt from the hop when WebKit reported none. Requests no hop took follow in their
 * recorded order. Timing and size fields the record lacks are written as -1.
 */
#include "commands/har_report.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <vector>

#include "browse/http_names.h"
#include "commands/check_result.h"

namespace quillo::commands {
namespace {

// Every entry refers to the log's single page by this id.
constexpr char kPage[] = "page_1";

QJsonArray headersJson(const ResourceExchange::Headers& headers) {
    QJsonArray array;
    for (const auto& [name, value] : headers)
        array.append(QJsonObject{{"name", textOf(name)}, {"value", textOf(value)}});
    return array;
}

QJsonArray queryJson(const std::string& address) {
    QJsonArray array;
    // Query items are fully decoded, so percent-escapes show as their characters in queryString.
    const QUrlQuery query(QUrl(textOf(address)));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        array.append(QJsonObject{{"name", name}, {"value", value}});
    return array;
}

QString whenOf(long long unixMs) {
    // Milliseconds since the epoch become an ISO 8601 date in UTC, milliseconds kept.
    return QDateTime::fromMSecsSinceEpoch(unixMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

std::string headerValue(const ResourceExchange::Headers& headers, const char* name) {
    // Names match without regard to case, and the first match wins; a missing header gives an
    // empty string.
    for (const auto& [key, value] : headers)
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QJsonObject entryJson(const ResourceExchange& exchange) {
    // Here -1 marks an unknown time and 0 an unknown status.
    const int wait = exchange.waitMs ? static_cast<int>(*exchange.waitMs) : -1;
    const int receive = exchange.receiveMs ? static_cast<int>(*exchange.receiveMs) : -1;
    const int status = exchange.status ? static_cast<int>(*exchange.status) : 0;
    const QJsonObject request{
        {"method", textOf(exchange.method)},
        {"url", textOf(exchange.address)},
        {"httpVersion", "HTTP/1.1"},
        {"cookies", QJsonArray()},
        {"headers", headersJson(exchange.requestHeaders)},
        {"queryString", queryJson(exchange.address)},
        {"headersSize", -1},
        {"bodySize", -1},
    };
    const QJsonObject response{
        {"status", status},
        {"statusText", ""},
        {"httpVersion", "HTTP/1.1"},
        {"cookies", QJsonArray()},
        {"headers", headersJson(exchange.responseHeaders)},
        {"content", QJsonObject{{"size", static_cast<qint64>(exchange.contentLength)},
                                {"mimeType", textOf(exchange.mimeType)}}},
        {"redirectURL", status >= 300 && status < 400
                            ? textOf(headerValue(exchange.responseHeaders, "Location"))
                            : QString()},
        {"headersSize", -1},
        {"bodySize", -1},
    };
    QJsonObject entry{
        {"pageref", kPage},
        {"startedDateTime", whenOf(exchange.startedAt)},
        {"time", std::max(0, wait) + std::max(0, receive)},
        {"request", request},
        {"response", response},
        {"cache", QJsonObject()},
        {"timings", QJsonObject{{"send", 0}, {"wait", wait}, {"receive", receive}}},
    };
    // The underscored _error field is written only when the exchange recorded an error.
    if (exchange.error) entry.insert("_error", textOf(*exchange.error));
    return entry;
}

// A request of the journey WebKit told nothing of, from the journey's record.
ResourceExchange fromHop(const SpoofHop& hop, long long startedAt) {
    ResourceExchange exchange;
    exchange.method = hop.method;
    exchange.address = hop.address;
    exchange.document = true;
    if (hop.referer) exchange.requestHeaders.emplace_back(kRefererHeader, *hop.referer);
    if (hop.fetchSite) exchange.requestHeaders.emplace_back(kFetchSiteHeader, *hop.fetchSite);
    // A hop without a time is placed at the journey's start.
    exchange.startedAt = startedAt + hop.timeMs.value_or(0);
    exchange.status = hop.status;
    if (hop.referrerPolicy)
        exchange.responseHeaders.emplace_back(kReferrerPolicyHeader, *hop.referrerPolicy);
    return exchange;
}

}  // namespace

QByteArray harOf(const SpoofRecord& record) {
    const std::vector<ResourceExchange> none;
    const std::vector<ResourceExchange>& all = record.resources ? *record.resources : none;
    // Without any resources the log starts now, and the rebuilt hops are timed from that moment.
    const long long startedAt =
        !all.empty() ? all.front().startedAt : QDateTime::currentMSecsSinceEpoch();
    // Each hop of the journey takes the first document request of its address not taken yet.
    std::vector<bool> taken(all.size(), false);
    QJsonArray entries;
    for (const SpoofHop& hop : record.hops) {
        size_t i = 0;
        // Skips requests already taken, those not for a document, and those of another address, so
        // two hops to one address take two different requests in order.
        while (i < all.size() && (taken[i] || !all[i].document || all[i].address != hop.address))
            ++i;
        if (i < all.size()) {
            taken[i] = true;
            // A redirect the helper stopped to send again gave WebKit no answer to tell.
            ResourceExchange exchange = all[i];
            // The hop's status fills in only where WebKit gave none; a status WebKit reported is
            // kept.
            if (!exchange.status) exchange.status = hop.status;
            entries.append(entryJson(exchange));
        } else {
            entries.append(entryJson(fromHop(hop, startedAt)));
        }
    }
    // Requests no hop took follow all the hops, in their recorded order.
    for (size_t i = 0; i < all.size(); ++i)
        if (!taken[i]) entries.append(entryJson(all[i]));
    const QJsonObject page{
        {"startedDateTime", whenOf(startedAt)},
        {"id", kPage},
        {"title", textOf(record.title.value_or(record.finalAddress.value_or("")))},
        {"pageTimings", QJsonObject{{"onContentLoad", -1}, {"onLoad", -1}}},
    };
    const QJsonObject log{
        {"version", "1.2"},
        {"creator", QJsonObject{{"name", "quillo"}, {"version", QUILLO_VERSION}}},
        {"pages", QJsonArray{page}},
        {"entries", entries},
    };
    return QJsonDocument(QJsonObject{{"log", log}}).toJson(QJsonDocument::Indented);
}

}  // namespace quillo::commands
