/*
 * Turns check results into the text of report.json, either whole or one entry at a time. Small
 * jsonOf overloads give each optional field its value or JSON null, so every key is present in
 * every object. recordJson and hopsJson write a record under the record_key names, and entryJson
 * lays the report's own keys over that record. reportJsonEntry indents each object and puts a
 * comma before every entry but the first, so reportJsonStart, then the entries in order, then
 * reportJsonEnd, joined together, make one array; reportJson does exactly that over a vector.
 */
#include "commands/report_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillo::commands {
namespace {

QJsonValue jsonOf(const std::optional<std::string>& text) {
    return text ? QJsonValue(textOf(*text)) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonOf(const std::optional<unsigned>& number) {
    // Widened to qint64 so that every unsigned value, up to UINT_MAX, is stored exactly; the
    // reader takes it back through a range of 0 to UINT_MAX.
    return number ? QJsonValue(static_cast<qint64>(*number)) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonOf(const std::optional<std::vector<std::string>>& texts) {
    // An absent list is written as null, so the reader can tell it apart from an empty array.
    if (!texts) return QJsonValue(QJsonValue::Null);
    QJsonArray array;
    for (const std::string& text : *texts) array.append(textOf(text));
    return array;
}
QJsonValue jsonOf(const std::optional<bool>& flag) {
    return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}

// One object per hop, in order, each with all of its keys; the word from hopKindWord is read back
// through hopKindOf.
QJsonArray hopsJson(const std::vector<SpoofHop>& hops) {
    namespace key = record_key;
    QJsonArray array;
    for (const SpoofHop& hop : hops) {
        array.append(QJsonObject{
            {key::kMethod, textOf(hop.method)},
            {key::kAddress, textOf(hop.address)},
            {key::kStatus, jsonOf(hop.status)},
            {key::kReferer, jsonOf(hop.referer)},
            {key::kFetchSite, jsonOf(hop.fetchSite)},
            {key::kReferrerPolicy, jsonOf(hop.referrerPolicy)},
            {key::kReachedBy, hopKindWord(hop.reachedBy)},
            {key::kDelayMs, jsonOf(hop.delayMs)},
            {key::kTimeMs, jsonOf(hop.timeMs)},
        });
    }
    return array;
}

// Every key of the record.
QJsonObject recordJson(const SpoofRecord& record) {
    namespace key = record_key;
    // timedOut is a plain bool, so it is always true or false, never null.
    return QJsonObject{
        {key::kHops, hopsJson(record.hops)},
        {key::kFinalAddress, jsonOf(record.finalAddress)},
        {key::kStatus, jsonOf(record.status)},
        {key::kDocumentReferrer, jsonOf(record.documentReferrer)},
        {key::kReferrerMatches, jsonOf(record.referrerMatches)},
        {key::kLandingDocumentReferrer, jsonOf(record.landingDocumentReferrer)},
        {key::kTitle, jsonOf(record.title)},
        {key::kVisibleText, jsonOf(record.visibleText)},
        {key::kCookieNames, jsonOf(record.cookieNames)},
        {key::kError, jsonOf(record.error)},
        {key::kTimedOut, record.timedOut},
    };
}

// An empty name means there is no file and is written as null; the reader's fileName turns null
// back into an empty name.
QJsonValue fileJson(const QString& name) {
    return name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name);
}

QJsonValue comparisonJson(const CheckResult& result) {
    // With no comparison the value is null, or, when a reason was kept, an object holding only
    // "not_compared"; the reader tells the two objects apart by that key.
    if (!result.comparison)
        return result.notCompared.empty()
                   ? QJsonValue(QJsonValue::Null)
                   : QJsonValue(QJsonObject{{"not_compared", textOf(result.notCompared)}});
    const Comparison& comparison = *result.comparison;
    QJsonArray differences, textDiff;
    for (const std::string& line : comparison.differences) differences.append(textOf(line));
    for (const std::string& line : comparison.textDiff) textDiff.append(textOf(line));
    // "pixel_share" is null when no share was measured, and "diff_screenshot" is null when there
    // is no picture.
    return QJsonObject{
        {"answers_referrer", comparison.answers},
        {"differences", differences},
        {"text_diff", textDiff},
        {"pixel_share",
         comparison.pixelShare ? QJsonValue(*comparison.pixelShare) : QJsonValue(QJsonValue::Null)},
        {"diff_screenshot", fileJson(result.diffScreenshot)},
        {"tolerance", textOf(comparisonTolerance())},
    };
}

QJsonValue parametersJson(const std::optional<JourneyParameters>& parameters) {
    // Each of the four lists is written as an array even when it is empty, and "request" is
    // widened to qint64 like the other numbers.
    if (!parameters) return QJsonValue(QJsonValue::Null);
    QJsonArray kept, changed, lost, added;
    for (const auto& each : parameters->kept)
        kept.append(QJsonObject{{"name", textOf(each.name)}, {"value", textOf(each.value)}});
    for (const auto& each : parameters->changed)
        changed.append(QJsonObject{{"name", textOf(each.name)},
                                   {"from", textOf(each.was)},
                                   {"to", textOf(each.now)},
                                   {"request", static_cast<qint64>(each.request)}});
    for (const auto& each : parameters->lost)
        lost.append(QJsonObject{{"name", textOf(each.name)},
                                {"value", textOf(each.value)},
                                {"request", static_cast<qint64>(each.request)}});
    for (const auto& each : parameters->added)
        added.append(QJsonObject{{"name", textOf(each.name)}, {"value", textOf(each.value)}});
    return QJsonObject{{"kept", kept}, {"changed", changed}, {"lost", lost}, {"added", added}};
}

// The entry's record (every key of it), then what the report adds. `position` is its place in
// the check's list, from 0.
QJsonObject entryJson(const CheckResult& result, size_t position) {
    const CheckEntry& entry = result.entry;
    // An empty refusal means the entry was sent.
    const bool sent = entry.refusal.empty();
    QJsonObject object = recordJson(result.spoof.record);
    // `position` counts from 0 and "number" from 1, so the first entry of the list is written as
    // 1.
    object.insert("number", static_cast<qint64>(position + 1));
    object.insert("description", textOf(entry.description));
    object.insert("target", textOf(entry.target));
    // An entry that was not sent gets a null referrer; the reader takes a null referrer as a
    // refusal.
    object.insert("referrer",
                  sent ? QJsonValue(textOf(entry.referrer)) : QJsonValue(QJsonValue::Null));
    object.insert("screenshot", fileJson(result.spoof.screenshot));
    object.insert("screenshot_error", result.screenshotError.empty()
                                          ? QJsonValue(QJsonValue::Null)
                                          : QJsonValue(textOf(result.screenshotError)));
    object.insert("passed", result.passed);
    object.insert("flaky", result.spoof.flaky);
    object.insert("attempts", result.spoof.attempts);
    // A failure reason is written only for a failed entry; a passing one gets null.
    object.insert("failure", result.passed ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(textOf(result.failure)));
    // All five control keys are null together when there was no control load.
    object.insert("control", result.control ? QJsonValue(recordJson(result.control->record))
                                            : QJsonValue(QJsonValue::Null));
    object.insert("control_attempts", result.control ? QJsonValue(result.control->attempts)
                                                     : QJsonValue(QJsonValue::Null));
    object.insert("control_flaky", result.control ? QJsonValue(result.control->flaky)
                                                  : QJsonValue(QJsonValue::Null));
    object.insert("control_screenshot",
                  fileJson(result.control ? result.control->screenshot : QString()));
    object.insert("comparison", comparisonJson(result));
    object.insert("parameters", parametersJson(result.parameters));
    object.insert("har", fileJson(result.spoof.archive));
    object.insert("control_har", fileJson(result.control ? result.control->archive : QString()));
    object.insert("seconds", result.seconds);
    return object;
}

}  // namespace

QByteArray reportJsonEntry(const CheckResult& result, bool first, size_t position) {
    // The object as an array holds it: each of its lines one level further in.
    const QByteArray object =
        QJsonDocument(entryJson(result, position)).toJson(QJsonDocument::Indented);
    // The first entry gets only its indent; every later one starts with a comma and a newline, so
    // the joined entries form valid array text.
    QByteArray text = first ? "    " : ",\n    ";
    // Reserved with some room to spare for the four spaces added to each line.
    text.reserve(object.size() * 5 / 4);
    // Splits at each newline and indents every line. Indented toJson output ends in a newline, so
    // for "{\n    \"a\": 1\n}\n" the pieces are "{", "    \"a\": 1" and "}"; `at` then reaches the
    // end and the loop stops without a trailing newline.
    for (qsizetype at = 0; at < object.size();) {
        qsizetype end = object.indexOf('\n', at);
        if (end < 0) end = object.size();
        if (at > 0) text += "\n    ";
        text += QByteArrayView(object).sliced(at, end - at);
        at = end + 1;
    }
    return text;
}

// An empty report is "[\n]\n"; otherwise the last entry has no newline of its own, so one is added
// before the bracket.
QByteArray reportJsonEnd(size_t count) { return count == 0 ? "]\n" : "\n]\n"; }

QByteArray reportJson(const std::vector<CheckResult>& results) {
    // With the whole list as its scope, each result's position is its own index.
    return reportJson(results, ReportScope::whole(results.size()));
}

QByteArray reportJson(const std::vector<CheckResult>& results, const ReportScope& scope) {
    QByteArray json = reportJsonStart();
    for (size_t i = 0; i < results.size(); ++i)
        json += reportJsonEntry(results[i], i == 0, scope.positionOf(i));
    return json + reportJsonEnd(results.size());
}

}  // namespace quillo::commands
