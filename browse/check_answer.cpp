#include "browse/check_answer.h"

#include <QDBusArgument>

namespace quillo {
namespace {

// The value of `key` when it has the type the helper sends it as. QVariant would convert one
// of another type (a number to a text, a text to a flag): such a value is as unknown as one
// left out.
template <typename T>
std::optional<T> field(const QVariantMap& map, const char* key) {
    const auto found = map.find(QLatin1String(key));
    if (found == map.end() || found->metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return found->value<T>();
}

std::optional<std::string> text(const QVariantMap& map, const char* key) {
    const std::optional<QString> value = field<QString>(map, key);
    return value ? std::optional<std::string>(value->toStdString()) : std::nullopt;
}

// The hops come as an array of dictionaries still to be read (aa{sv}). QDBusArgument reads
// what it is told to read, whatever the answer holds, and libdbus, told to read a dictionary
// where the answer has a text, crashes: anything but aa{sv} is no hops.
std::vector<QVariantMap> hopMaps(const QVariant& hops) {
    std::vector<QVariantMap> maps;
    if (hops.metaType() != QMetaType::fromType<QDBusArgument>()) return maps;
    const QDBusArgument array = hops.value<QDBusArgument>();
    if (array.currentSignature() != QLatin1String("aa{sv}")) return maps;
    array.beginArray();
    while (!array.atEnd()) {
        QVariantMap map;
        array >> map;
        maps.push_back(map);
    }
    array.endArray();
    return maps;
}

// Headers come as an array of (name, value) still to be read (a(ss)); anything else is none.
ResourceExchange::Headers headersOf(const QVariant& value) {
    ResourceExchange::Headers headers;
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return headers;
    const QDBusArgument array = value.value<QDBusArgument>();
    if (array.currentSignature() != QLatin1String("a(ss)")) return headers;
    array.beginArray();
    while (!array.atEnd()) {
        QString name, text;
        array.beginStructure();
        array >> name >> text;
        array.endStructure();
        headers.emplace_back(name.toStdString(), text.toStdString());
    }
    array.endArray();
    return headers;
}

ResourceExchange exchangeOf(const QVariantMap& map) {
    namespace key = record_key;
    ResourceExchange exchange;
    exchange.method = text(map, key::kMethod).value_or("");
    exchange.address = text(map, key::kAddress).value_or("");
    exchange.requestHeaders = headersOf(map.value(key::kRequestHeaders));
    exchange.document = field<bool>(map, key::kDocument).value_or(false);
    exchange.startedAt = field<qlonglong>(map, key::kStartedAt).value_or(0);
    exchange.status = field<uint>(map, key::kStatus);
    exchange.responseHeaders = headersOf(map.value(key::kResponseHeaders));
    exchange.mimeType = text(map, key::kMimeType).value_or("");
    exchange.contentLength = field<qlonglong>(map, key::kContentLength).value_or(0);
    exchange.waitMs = field<uint>(map, key::kWaitMs);
    exchange.receiveMs = field<uint>(map, key::kReceiveMs);
    exchange.error = text(map, key::kError);
    return exchange;
}

}  // namespace

SpoofRecord recordOf(const QVariantMap& report) {
    namespace key = record_key;
    SpoofRecord record;
    for (const QVariantMap& map : hopMaps(report.value(key::kHops))) {
        SpoofHop hop;
        hop.method = text(map, key::kMethod).value_or("");
        hop.address = text(map, key::kAddress).value_or("");
        hop.status = field<uint>(map, key::kStatus);
        if (const std::optional<QByteArray> referer = field<QByteArray>(map, key::kReferer))
            hop.referer = referer->toStdString();
        hop.fetchSite = text(map, key::kFetchSite);
        hop.referrerPolicy = text(map, key::kReferrerPolicy);
        hop.reachedBy =
            hopKindOf(text(map, key::kReachedBy).value_or("")).value_or(HopKind::Target);
        hop.delayMs = field<uint>(map, key::kDelayMs);
        hop.timeMs = field<uint>(map, key::kTimeMs);
        record.hops.push_back(std::move(hop));
    }
    record.finalAddress = text(report, key::kFinalAddress);
    record.status = field<uint>(report, key::kStatus);
    record.documentReferrer = text(report, key::kDocumentReferrer);
    record.referrerMatches = field<bool>(report, key::kReferrerMatches);
    record.landingDocumentReferrer = text(report, key::kLandingDocumentReferrer);
    record.title = text(report, key::kTitle);
    record.visibleText = text(report, key::kVisibleText);
    if (const std::optional<QStringList> names = field<QStringList>(report, key::kCookieNames)) {
        record.cookieNames.emplace();
        for (const QString& name : *names) record.cookieNames->push_back(name.toStdString());
    }
    record.error = text(report, key::kError);
    record.timedOut = field<bool>(report, key::kTimedOut).value_or(false);
    if (report.contains(QLatin1String(key::kResources))) {
        record.resources.emplace();
        for (const QVariantMap& map : hopMaps(report.value(key::kResources)))
            record.resources->push_back(exchangeOf(map));
    }
    return record;
}

}  // namespace quillo
