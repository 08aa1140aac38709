/*
 * Reads report.json and check.json back into check results and a report scope, refusing any
 * document with a key that is missing, of the wrong type or out of range, and naming where the
 * fault lies. Fields wraps one JSON object and shares a single error string with every nested
 * Fields made from it, so the first failure anywhere is the one kept, and every read after it
 * gives an empty value. Callers therefore read everything and test ok() once at the end. resultOf
 * builds one CheckResult through recordOf, hopOf, comparisonOf and parametersOf, and
 * readReportJson runs it for each entry. readScopeJson checks the list, the shards and their
 * parts, then the options the check was judged by.
 */
#include "commands/report_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <cmath>

#include "commands/check_progress.h"

namespace quillo::commands {
namespace {

// The keys of one object, read by type. The first key that is missing or of another type
// leaves its message in `error`; from then on every read gives an empty value, and the caller
// looks at ok() once it has read the object.
class Fields {
public:
    // `error` is held by reference, so it must outlive this object; `where` prefixes every
    // message, as in "report.json, entry 3: ".
    Fields(const QJsonObject& object, std::string where, std::string& error)
        : object_(object), where_(std::move(where)), error_(error) {}

    bool ok() const { return error_.empty(); }
    // Leaves the message that `key` `what` ("is missing"), unless one was left already.
    void fail(const char* key, const std::string& what) {
        // Only the first message is kept: with `where` "check.json: ", key "shards" and what "is
        // missing", the error reads check.json: "shards" is missing.
        if (ok()) error_ = where_ + "\"" + key + "\" " + what;
    }

    std::string text(const char* key) {
        const QJsonValue value = get(key);
        if (!value.isString()) return failed<std::string>(key, "is not a text");
        return value.toString().toStdString();
    }
    std::optional<std::string> maybeText(const char* key) {
        // Null gives nullopt; a missing key still goes on to text(), which reports it as missing.
        if (isNull(key)) return std::nullopt;
        return text(key);
    }
    bool flag(const char* key) {
        const QJsonValue value = get(key);
        if (!value.isBool()) return failed<bool>(key, "is not true or false");
        return value.toBool();
    }
    std::optional<bool> maybeFlag(const char* key) {
        if (isNull(key)) return std::nullopt;
        return flag(key);
    }
    // A whole number from `least` to `most`.
    long long whole(const char* key, long long least, long long most) {
        const QJsonValue value = get(key);
        // A value that is not a number becomes NaN, and every comparison with NaN is false, so the
        // range test below refuses it.
        const double number = value.isDouble() ? value.toDouble() : NAN;
        // Refuses values outside the range and fractions: 2.5 fails the floor test, while 3.0
        // passes and is then read as 3.
        if (!(number >= static_cast<double>(least) && number <= static_cast<double>(most)) ||
            number != std::floor(number))
            return failed<long long>(key, "is not a whole number from " + std::to_string(least) +
                                              " to " + std::to_string(most));
        return value.toInteger();
    }
    std::optional<unsigned> maybeUnsigned(const char* key) {
        if (isNull(key)) return std::nullopt;
        // The range of 0 to UINT_MAX keeps the cast from wrapping; on a failure the 0 that whole()
        // returns gives 0.
        return static_cast<unsigned>(whole(key, 0, UINT_MAX));
    }
    double number(const char* key) {
        const QJsonValue value = get(key);
        // Besides type, refuses any non-finite value.
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return failed<double>(key, "is not a number");
        return value.toDouble();
    }
    std::optional<double> maybeNumber(const char* key) {
        if (isNull(key)) return std::nullopt;
        return number(key);
    }
    QJsonArray array(const char* key) {
        const QJsonValue value = get(key);
        if (!value.isArray()) return failed<QJsonArray>(key, "is not a list");
        return value.toArray();
    }
    std::optional<QJsonObject> maybeObject(const char* key) {
        if (isNull(key)) return std::nullopt;
        return object(key);
    }
    QJsonObject object(const char* key) {
        const QJsonValue value = get(key);
        if (!value.isObject()) return failed<QJsonObject>(key, "is not an object");
        return value.toObject();
    }
    // Texts, each a string.
    std::vector<std::string> texts(const char* key) {
        std::vector<std::string> read;
        // When the key is not an array, array() returns an empty one, so the loop does not run and
        // the failure stays the one recorded.
        for (const QJsonValue& each : array(key)) {
            if (!each.isString()) return failed<std::vector<std::string>>(key, "holds a non-text");
            read.push_back(each.toString().toStdString());
        }
        return read;
    }
    std::optional<std::vector<std::string>> maybeTexts(const char* key) {
        if (isNull(key)) return std::nullopt;
        return texts(key);
    }
    // The name of a file of the report's folder that ends in `ending`; empty for null.
    QString fileName(const char* key, const char* ending) {
        // Null gives an empty name, which mirrors fileJson in the writer.
        if (isNull(key)) return {};
        const QJsonValue value = get(key);
        // isReportFileName limits the name to plain characters with the given ending, so a name
        // such as "../a.png" or "a/b.png" is refused; the message quotes at most 80 characters of
        // the name, passed through printableText.
        if (!value.isString() || !isReportFileName(value.toString(), ending))
            return failed<QString>(key, "is not the name of a " + std::string(ending) +
                                            " file of the report's own folder (" +
                                            printableText(value.toString().left(80).toStdString()) +
                                            ")");
        return value.toString();
    }
    // An object of the list `key`, each read by `read` from its own Fields.
    template <typename Read>
    void forEachObject(const char* key, Read read) {
        const QJsonArray list = array(key);
        // Stops at the first failure, whether in this list or in an object read from it.
        for (qsizetype i = 0; i < list.size() && ok(); ++i) {
            // Numbers items from 1 in messages, giving for example: report.json, entry 2: "hops"
            // 3: .
            const std::string where = where_ + "\"" + key + "\" " + std::to_string(i + 1) + ": ";
            if (!list[i].isObject()) {
                fail(key, "holds a non-object at " + std::to_string(i + 1));
                return;
            }
            // The nested Fields writes to this error string too, so a fault deep inside an item
            // ends reading for the whole document.
            Fields fields(list[i].toObject(), where, error_);
            read(fields);
        }
    }

private:
    QJsonValue get(const char* key) {
        // After a failure the key is not looked up at all; the default value returned fails each
        // reader's type test quietly, because fail() keeps the first message.
        if (!ok()) return {};
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined()) return failed<QJsonValue>(key, "is missing");
        return value;
    }
    // This is false after a failure, so the maybe readers fall through to the plain readers, which
    // return empty values.
    bool isNull(const char* key) { return ok() && get(key).isNull(); }
    template <typename Value>
    Value failed(const char* key, const std::string& what) {
        fail(key, what);
        return Value();
    }

    QJsonObject object_;
    std::string where_;
    std::string& error_;
};

SpoofHop hopOf(Fields& fields) {
    namespace key = record_key;
    SpoofHop hop;
    hop.method = fields.text(key::kMethod);
    hop.address = fields.text(key::kAddress);
    hop.status = fields.maybeUnsigned(key::kStatus);
    hop.referer = fields.maybeText(key::kReferer);
    hop.fetchSite = fields.maybeText(key::kFetchSite);
    hop.referrerPolicy = fields.maybeText(key::kReferrerPolicy);
    const std::string reachedBy = fields.text(key::kReachedBy);
    // The word is mapped back through hopKindOf; an unknown word fails, and the hop's default kind
    // is left in place.
    if (const std::optional<HopKind> kind = hopKindOf(reachedBy))
        hop.reachedBy = *kind;
    else
        fields.fail(key::kReachedBy, "is not a way a request is reached");
    hop.delayMs = fields.maybeUnsigned(key::kDelayMs);
    hop.timeMs = fields.maybeUnsigned(key::kTimeMs);
    return hop;
}

SpoofRecord recordOf(Fields& fields) {
    namespace key = record_key;
    SpoofRecord record;
    // The record's hops are read in list order, each from its own Fields.
    fields.forEachObject(key::kHops, [&](Fields& hop) { record.hops.push_back(hopOf(hop)); });
    record.finalAddress = fields.maybeText(key::kFinalAddress);
    record.status = fields.maybeUnsigned(key::kStatus);
    record.documentReferrer = fields.maybeText(key::kDocumentReferrer);
    record.referrerMatches = fields.maybeFlag(key::kReferrerMatches);
    record.landingDocumentReferrer = fields.maybeText(key::kLandingDocumentReferrer);
    record.title = fields.maybeText(key::kTitle);
    record.visibleText = fields.maybeText(key::kVisibleText);
    record.cookieNames = fields.maybeTexts(key::kCookieNames);
    record.error = fields.maybeText(key::kError);
    record.timedOut = fields.flag(key::kTimedOut);
    return record;
}

JourneyParameters parametersOf(Fields& fields) {
    JourneyParameters parameters;
    const auto request = [](Fields& each) {
        // A request index is limited to 0 to UINT_MAX, the range the writer can produce.
        return static_cast<size_t>(each.whole("request", 0, UINT_MAX));
    };
    fields.forEachObject("kept", [&](Fields& each) {
        parameters.kept.push_back({each.text("name"), each.text("value")});
    });
    fields.forEachObject("changed", [&](Fields& each) {
        JourneyParameters::Changed changed{each.text("name"), each.text("from"), each.text("to"),
                                           0};
        changed.request = request(each);
        parameters.changed.push_back(std::move(changed));
    });
    fields.forEachObject("lost", [&](Fields& each) {
        JourneyParameters::Lost lost{each.text("name"), each.text("value"), 0};
        lost.request = request(each);
        parameters.lost.push_back(std::move(lost));
    });
    fields.forEachObject("added", [&](Fields& each) {
        parameters.added.push_back({each.text("name"), each.text("value")});
    });
    return parameters;
}

// The comparison, or why there was none, into `result`.
void comparisonOf(Fields& entry, const std::string& where, std::string& error,
                  CheckResult& result) {
    const std::optional<QJsonObject> object = entry.maybeObject("comparison");
    // Stops when the comparison is null, or when it is not an object, in which case the failure is
    // already recorded.
    if (!object || !entry.ok()) return;
    Fields fields(*object, where + "\"comparison\": ", error);
    // An object with "not_compared" holds only the reason, which is how the writer marks an entry
    // that was not compared.
    if (object->contains("not_compared")) {
        result.notCompared = fields.text("not_compared");
        return;
    }
    Comparison comparison;
    comparison.answers = fields.flag("answers_referrer");
    comparison.differences = fields.texts("differences");
    comparison.textDiff = fields.texts("text_diff");
    comparison.pixelShare = fields.maybeNumber("pixel_share");
    // The difference picture must be a .png of the report folder, or null.
    result.diffScreenshot = fields.fileName("diff_screenshot", ".png");
    result.comparison = std::move(comparison);
}

std::optional<CheckResult> resultOf(const QJsonObject& object, const std::string& where,
                                    size_t& number, std::string& error) {
    Fields fields(object, where, error);
    CheckResult result;
    // The record is read first because a refusal below takes its error text.
    result.spoof.record = recordOf(fields);
    // "number" runs from 1 to kMostListEntries; it is handed back through `number`, apart from the
    // result.
    number = static_cast<size_t>(fields.whole("number", 1, kMostListEntries));
    CheckEntry& entry = result.entry;
    entry.description = fields.text("description");
    entry.target = fields.text("target");
    // An entry that was not sent has no referrer: it was refused, by the error its record holds.
    const std::optional<std::string> referrer = fields.maybeText("referrer");
    // A null referrer marks an entry that was not sent; it becomes a refusal carrying the record's
    // error, or a fixed text when the record has none.
    if (referrer)
        entry.referrer = *referrer;
    else
        entry.refusal = result.spoof.record.error.value_or("the entry was not loaded");
    result.spoof.screenshot = fields.fileName("screenshot", ".png");
    result.screenshotError = fields.maybeText("screenshot_error").value_or("");
    result.passed = fields.flag("passed");
    result.spoof.flaky = fields.flag("flaky");
    result.spoof.attempts = static_cast<int>(fields.whole("attempts", 0, INT_MAX));
    const std::optional<std::string> failure = fields.maybeText("failure");
    // The failure text is kept only for a failed entry; on a passing one the value is read, so its
    // type is checked, but it is dropped.
    if (!result.passed) result.failure = failure.value_or("");
    result.spoof.archive = fields.fileName("har", ".har");
    // The control record comes from its own object, while the other control_* keys sit on the
    // entry itself; when "control" is null, none of those keys is read.
    if (const std::optional<QJsonObject> control = fields.maybeObject("control"); control) {
        Fields controlFields(*control, where + "\"control\": ", error);
        LoadResult load;
        load.record = recordOf(controlFields);
        // Read from the entry's fields, not controlFields, because "control_attempts" sits beside
        // "control".
        load.attempts = static_cast<int>(fields.whole("control_attempts", 0, INT_MAX));
        load.flaky = fields.flag("control_flaky");
        load.screenshot = fields.fileName("control_screenshot", ".png");
        load.archive = fields.fileName("control_har", ".har");
        result.control = std::move(load);
    }
    comparisonOf(fields, where, error, result);
    if (const std::optional<QJsonObject> parameters = fields.maybeObject("parameters");
        parameters) {
        Fields parameterFields(*parameters, where + "\"parameters\": ", error);
        result.parameters = parametersOf(parameterFields);
    }
    result.seconds = fields.number("seconds");
    // A negative time is reported only when nothing failed before it. Because the error string is
    // shared, fields.ok() is false from then on and the entry is refused.
    if (result.seconds < 0 && fields.ok()) error = where + "\"seconds\" is below 0";
    // The error string is shared by every Fields made here, so this single test covers the
    // control, comparison and parameters reads too.
    if (!fields.ok()) return std::nullopt;
    return result;
}

// The JSON document of the file `file`, of at most `most` bytes.
std::optional<QJsonDocument> documentOf(const QByteArray& bytes, const char* file, size_t most,
                                        std::string& error) {
    // The size is checked before parsing; `most >> 20` shows whole MiB rounded down, so 3,145,728
    // bytes reads as 3.
    if (static_cast<size_t>(bytes.size()) > most) {
        error = std::string(file) + " is larger than " + std::to_string(most >> 20) + " MiB";
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // The message gives the parser's own reason and the byte offset where parsing stopped.
    if (parse.error != QJsonParseError::NoError) {
        error = std::string(file) + " is not JSON (" + parse.errorString().toStdString() +
                " at byte " + std::to_string(parse.offset) + ")";
        return std::nullopt;
    }
    return document;
}

// A part of a list of `listSize` entries split in `shards`, as check.json gives it; checked to be
// the one listPart gives.
std::optional<ListPart> partOf(Fields& fields, size_t listSize, unsigned shards, std::string& error,
                               const std::string& where) {
    ListPart given;
    // "first" may be listSize + 1, so an empty part can start just past the end of the list;
    // "count" is at most the list size.
    given.shard = static_cast<unsigned>(fields.whole("shard", 1, shards));
    const long long first = fields.whole("first", 1, static_cast<long long>(listSize) + 1);
    given.count = static_cast<size_t>(fields.whole("count", 0, static_cast<long long>(listSize)));
    if (!fields.ok()) return std::nullopt;
    // Converted from counting from 1 to counting from 0 only after every read has succeeded.
    given.first = static_cast<size_t>(first - 1);
    const ListPart expected = listPart(listSize, given.shard, shards);
    // The part must match listPart exactly for this shard and shard count, otherwise both are
    // shown in words.
    if (given.first != expected.first || given.count != expected.count) {
        error = where + "shard " + std::to_string(given.shard) + " of " + std::to_string(shards) +
                " of a list of " + std::to_string(listSize) + " entries holds " +
                partInWords(expected) + ", not " + partInWords(given);
        return std::nullopt;
    }
    return given;
}

}  // namespace

bool isReportFileName(const QString& name, const char* ending) {
    // A name must be non-empty, at most 255 characters, must not start with a dot, and must end in
    // `ending`.
    if (name.isEmpty() || name.size() > 255 || name.front() == '.' || !name.endsWith(ending))
        return false;
    // Only letters, digits, '-', '_' and '.' are allowed, so "shot-1.png" is accepted and any name
    // with a slash, backslash or space is refused.
    for (const QChar c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

std::optional<ReportEntries> readReportJson(const QByteArray& bytes, std::string& error) {
    const std::optional<QJsonDocument> document =
        documentOf(bytes, "report.json", kMostReportJsonBytes, error);
    if (!document) return std::nullopt;
    // The top level must be an array, with one object per entry.
    if (!document->isArray()) {
        error = "report.json is not a list of entries";
        return std::nullopt;
    }
    const QJsonArray entries = document->array();
    ReportEntries read;
    read.results.reserve(static_cast<size_t>(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Entries are counted from 1 in messages.
        const std::string where = "report.json, entry " + std::to_string(i + 1) + ": ";
        if (!entries[i].isObject()) {
            error = where + "is not an object";
            return std::nullopt;
        }
        size_t number = 0;
        std::optional<CheckResult> result = resultOf(entries[i].toObject(), where, number, error);
        // The first bad entry ends reading, and its message is already in `error`.
        if (!result) return std::nullopt;
        read.results.push_back(std::move(*result));
        // `numbers` stays parallel to `results`, one number per entry at the same index.
        read.numbers.push_back(number);
    }
    return read;
}

std::optional<ReportScope> readScopeJson(const QByteArray& bytes, std::string& error) {
    const std::optional<QJsonDocument> document =
        documentOf(bytes, "check.json", kMostScopeJsonBytes, error);
    if (!document) return std::nullopt;
    if (!document->isObject()) {
        error = "check.json is not an object";
        return std::nullopt;
    }
    const std::string where = "check.json: ";
    Fields fields(document->object(), where, error);
    // A missing or non-text "format" fails inside text() and its message stands; only a text of
    // the wrong value gets the message here.
    if (fields.text("format") != kScopeFormat) {
        if (fields.ok()) error = where + "its \"format\" is not \"" + kScopeFormat + "\"";
        return std::nullopt;
    }
    ReportScope scope;
    // When "list" is not an object, object() fails and returns an empty object; the list Fields
    // shares the error, so its reads then do nothing.
    Fields list(fields.object("list"), where + "\"list\": ", error);
    scope.listSize = static_cast<size_t>(list.whole("entries", 0, kMostListEntries));
    scope.listDigest = list.text("digest");
    scope.shards = static_cast<unsigned>(fields.whole("shards", 1, kMostShards));
    // The shard count must be known before any part is checked, because it bounds the "shard" of
    // each part.
    if (!fields.ok() || !list.ok()) return std::nullopt;
    // Each part in order, and none both held and missing.
    std::vector<bool> seen(scope.shards + 1, false);
    const auto readParts = [&](const char* key, std::vector<ListPart>& parts) {
        fields.forEachObject(key, [&](Fields& each) {
            const std::optional<ListPart> part =
                partOf(each, scope.listSize, scope.shards, error, where + "\"" + key + "\": ");
            if (!part) return;
            // Order is checked within each list on its own: parts 1 and 3 with shard 2 missing is
            // accepted, while parts listed as 3 then 1 is refused.
            if (seen[part->shard] || (!parts.empty() && parts.back().shard > part->shard)) {
                error = where + "shard " + std::to_string(part->shard) +
                        " is out of order, or named twice";
                // After the error is set, ok() is false, so forEachObject stops at this item.
                return;
            }
            seen[part->shard] = true;
            parts.push_back(*part);
        });
    };
    readParts("parts", scope.parts);
    readParts("missing", scope.missing);
    if (!fields.ok()) return std::nullopt;
    Fields judged(fields.object("judged_by"), where + "\"judged_by\": ", error);
    CheckOptions& options = scope.judgedBy;
    options.compare = judged.flag("compare");
    const std::optional<std::string> expect = judged.maybeText("expect");
    // Null gives Nothing and "difference" gives Difference; any other word gives Same here, but a
    // word other than "same" is refused just below.
    options.expect = !expect                   ? CheckOptions::Expect::Nothing
                     : *expect == "difference" ? CheckOptions::Expect::Difference
                                               : CheckOptions::Expect::Same;
    if (expect && *expect != "difference" && *expect != "same" && judged.ok())
        error = where + "\"judged_by\": \"expect\" is neither \"difference\" nor \"same\"";
    if (const std::optional<std::string> status = judged.maybeText("expect_status"); status) {
        // An empty result from statusRangesOf is taken to mean the text could not be read.
        options.expectStatus = statusRangesOf(*status);
        if (options.expectStatus.empty() && judged.ok())
            error = where + "\"judged_by\": \"expect_status\" is not codes and classes";
    }
    options.expectParamsKept = judged.flag("expect_params_kept");
    options.retries = static_cast<int>(judged.whole("retries", 0, CheckOptions::kMaxRetries));
    options.settle = std::chrono::milliseconds(
        judged.whole("settle_ms", 0, CheckOptions::kMaxSettleSeconds * 1000LL));
    options.loadWait = std::chrono::milliseconds(
        judged.whole("timeout_ms", 1000, CheckOptions::kMaxTimeoutSeconds * 1000LL));
    // Tests both objects, since a fault in "judged_by" is recorded only through the shared error
    // string.
    if (!judged.ok() || !fields.ok()) return std::nullopt;
    return scope;
}

}  // namespace quillo::commands
