#include "browse/check_answer.h"

#include <QDBusArgument>

namespace quillo {
namespace {

template <typename T>
std::optional<T> field(const QVariantMap& map, const char* key) {
    const auto found = map.find(QLatin1String(key));
    if (found == map.end()) return std::nullopt;
    return found->value<T>();
}

std::optional<std::string> text(const QVariantMap& map, const char* key) {
    const std::optional<QString> value = field<QString>(map, key);
    return value ? std::optional<std::string>(value->toStdString()) : std::nullopt;
}

// The hops come as an array of dictionaries still to be read (aa{sv}).
std::vector<QVariantMap> hopMaps(const QVariant& hops) {
    std::vector<QVariantMap> maps;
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
    record.timedOut = report.value(QLatin1String(key::kTimedOut)).toBool();
    return record;
}

}  // namespace quillo
