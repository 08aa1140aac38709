/*
 * Describes which parts of a checked list a report holds and which options judged them, both for
 * check.json and for messages to the user. listPart splits a list into near-equal consecutive
 * parts, and listDigest fingerprints the list's bytes. ReportScope counts its parts' entries and
 * maps an index in the report to a place in the list. scopeJson turns a scope into check.json,
 * writing each part's first place counted from 1, and partInWords and missingShardsInWords put
 * parts and missing shards into words.
 */
#include "commands/report_scope.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace quillo::commands {
namespace {

// "30", "2.5", "0.125": milliseconds as seconds in the command's words.
std::string secondsText(long long ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 == 0) return text;
    // Adding 1000 before the first digit is dropped keeps the fraction's leading zeros: 2050 ms
    // gives "1050", then "050", trimmed below to "05", so "2.05"; 125 ms gives "0.125".
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

QJsonValue sizeJson(size_t size) { return QJsonValue(static_cast<qint64>(size)); }

// Each part's "first" is written counted from 1, though ListPart keeps it from 0: a part starting
// at place 4 is written with first 5.
QJsonArray partsJson(const std::vector<ListPart>& parts) {
    QJsonArray array;
    for (const ListPart& part : parts)
        array.append(QJsonObject{{"shard", static_cast<qint64>(part.shard)},
                                 {"first", sizeJson(part.first + 1)},
                                 {"count", sizeJson(part.count)}});
    return array;
}

// Expect::Nothing gives nullptr, which scopeJson writes as JSON null.
const char* expectWord(CheckOptions::Expect expect) {
    switch (expect) {
        case CheckOptions::Expect::Difference:
            return "difference";
        case CheckOptions::Expect::Same:
            return "same";
        case CheckOptions::Expect::Nothing:
            break;
    }
    return nullptr;
}

}  // namespace

// shards must be nonzero and shard within 1..shards. For 10 entries in 3 parts, each is 3 and
// larger is 1: shard 1 starts at 0 with 4 entries, shard 2 at 3+1 = 4 with 3, and shard 3 at 6+1 =
// 7 with 3. With 2 entries in 3 parts, shard 3 starts at 2 with 0.
ListPart listPart(size_t size, unsigned shard, unsigned shards) {
    const size_t each = size / shards;
    const size_t larger = size % shards;  // the first this many parts have one entry more
    const size_t before = shard - 1;
    return {shard, before * each + std::min(before, larger), each + (before < larger ? 1 : 0)};
}

std::string listDigest(const std::vector<SpoofLine>& lines) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each text after its length, so that no two lists give the same bytes.
    const auto add = [&hash](const std::string& text) {
        // The length goes in as 8 bytes, lowest first, on any byte order; without it, the texts
        // "ab", "c" and "a", "bc" would feed the same bytes.
        quint64 size = text.size();
        char length[8];
        for (char& byte : length) {
            byte = static_cast<char>(size & 0xff);
            size >>= 8;
        }
        hash.addData(QByteArrayView(length, sizeof length));
        hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    };
    for (const SpoofLine& line : lines) {
        add(line.description);
        add(line.target);
        add(line.referrer);
    }
    return "sha256:" + hash.result().toHex().toStdString();
}

// The scope has one part, shard 1 of 1, spanning all entries; listDigest stays empty and missing
// has no parts.
ReportScope ReportScope::whole(size_t entries, const CheckOptions& options) {
    ReportScope scope;
    scope.listSize = entries;
    scope.parts = {listPart(entries, 1, 1)};
    scope.judgedBy = options;
    return scope;
}

size_t ReportScope::entries() const {
    size_t count = 0;
    for (const ListPart& part : parts) count += part.count;
    return count;
}

size_t ReportScope::entriesMissing() const {
    size_t count = 0;
    for (const ListPart& part : missing) count += part.count;
    return count;
}

// Walks the parts, taking each one's count off the index. With parts at 0 holding 4 and at 7
// holding 3, index 5 becomes 1 in the second part, which is place 8; index 9 runs past both and
// gives 10 + 2 = 12.
size_t ReportScope::positionOf(size_t index) const {
    for (const ListPart& part : parts) {
        if (index < part.count) return part.first + index;
        index -= part.count;
    }
    // Past the parts: as though the last went on (a report of results it does not describe).
    return (parts.empty() ? 0 : parts.back().first + parts.back().count) + index;
}

// --retries, --settle and --timeout always carry a value, and Expect::Nothing leaves both
// --expect-difference and --expect-same absent.
std::vector<std::pair<std::string, std::optional<std::string>>> judgingWords(
    const CheckOptions& options) {
    const auto flag = [](bool given) {
        return given ? std::optional<std::string>("") : std::nullopt;
    };
    using Expect = CheckOptions::Expect;
    return {
        {"--compare", flag(options.compare)},
        {"--expect-difference", flag(options.expect == Expect::Difference)},
        {"--expect-same", flag(options.expect == Expect::Same)},
        {"--expect-status", options.expectStatus.empty()
                                ? std::nullopt
                                : std::optional(statusRangesText(options.expectStatus))},
        {"--expect-params-kept", flag(options.expectParamsKept)},
        {"--retries", std::to_string(options.retries)},
        {"--settle", secondsText(options.settle.count())},
        {"--timeout", secondsText(options.loadWait.count())},
    };
}

// Unlike judgingWords, this keeps settle and timeout as whole milliseconds, and it writes each
// option that was not given as JSON null.
QByteArray scopeJson(const ReportScope& scope) {
    const CheckOptions& judged = scope.judgedBy;
    const char* expect = expectWord(judged.expect);
    const QJsonObject judgedBy{
        {"compare", judged.compare},
        {"expect", expect ? QJsonValue(expect) : QJsonValue(QJsonValue::Null)},
        {"expect_status",
         judged.expectStatus.empty()
             ? QJsonValue(QJsonValue::Null)
             : QJsonValue(QString::fromStdString(statusRangesText(judged.expectStatus)))},
        {"expect_params_kept", judged.expectParamsKept},
        {"retries", judged.retries},
        {"settle_ms", static_cast<qint64>(judged.settle.count())},
        {"timeout_ms", static_cast<qint64>(judged.loadWait.count())},
    };
    const QJsonObject object{
        {"format", kScopeFormat},
        {"list", QJsonObject{{"entries", sizeJson(scope.listSize)},
                             {"digest", QString::fromStdString(scope.listDigest)}}},
        {"shards", static_cast<qint64>(scope.shards)},
        {"parts", partsJson(scope.parts)},
        {"missing", partsJson(scope.missing)},
        {"judged_by", judgedBy},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Places are shown from 1, and the last is first + count: first 4 with count 3 gives "entries 5 to
// 7".
std::string partInWords(const ListPart& part) {
    if (part.count == 0) return "no entries";
    if (part.count == 1) return "entry " + std::to_string(part.first + 1);
    return "entries " + std::to_string(part.first + 1) + " to " +
           std::to_string(part.first + part.count);
}

std::string missingShardsInWords(const ReportScope& scope) {
    const std::vector<ListPart>& missing = scope.missing;
    if (missing.empty()) return {};
    std::string words = missing.size() == 1 ? "shard " : "shards ";
    // Shards 2, 3 and 4 missing of 5 give "shards 2, 3 and 4 of 5": commas, then "and" before the
    // last.
    for (size_t i = 0; i < missing.size(); ++i)
        words += (i == 0                    ? ""
                  : i + 1 == missing.size() ? " and "
                                            : ", ") +
                 std::to_string(missing[i].shard);
    return words + " of " + std::to_string(scope.shards);
}

}  // namespace quillo::commands
