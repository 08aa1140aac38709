// Any results of a check (every text of its entries, records, hops and comparisons the input's):
// report.json parses, with one object per entry that gives its texts back as the report shows
// them; and index.html holds no markup from the input: it has as many '<', '>' and '"' as the
// report of the same results with every text made a plain letter (line breaks in addresses
// aside).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "commands/report_html.h"
#include "commands/report_json.h"
#include "tests/fuzz/check_results_input.h"

using namespace quillo::commands;

namespace {

bool sameText(const QJsonValue& value, const std::string& text) {
    return value.isString() && value.toString() == textOf(text);
}

void checkJson(const std::vector<CheckResult>& results) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reportJson(results), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) std::abort();
    const QJsonArray entries = document.array();
    if (entries.size() != static_cast<qsizetype>(results.size())) std::abort();
    for (size_t i = 0; i < results.size(); ++i) {
        const CheckResult& result = results[i];
        const QJsonObject entry = entries[static_cast<qsizetype>(i)].toObject();
        if (!sameText(entry["description"], result.entry.description) ||
            !sameText(entry["target"], result.entry.target))
            std::abort();
        if (result.passed ? !entry["failure"].isNull()
                          : !sameText(entry["failure"], result.failure))
            std::abort();
        const QJsonArray hops = entry["hops"].toArray();
        if (hops.size() != static_cast<qsizetype>(result.spoof.record.hops.size())) std::abort();
        for (qsizetype h = 0; h < hops.size(); ++h)
            if (!sameText(hops[h].toObject()["address"],
                          result.spoof.record.hops[static_cast<size_t>(h)].address))
                std::abort();
        const std::optional<std::string>& title = result.spoof.record.title;
        if (title ? !sameText(entry["title"], *title) : !entry["title"].isNull()) std::abort();
    }
}

// How many of the characters that open or close markup or an attribute `html` holds, leaving
// out the line breaks allowed in addresses, which come with the address's own "/", "?" and "&".
std::vector<qsizetype> markupCounts(QByteArray html) {
    html.replace("<wbr>", "");
    return {html.count('<'), html.count('>'), html.count('"')};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quillo::fuzz::FuzzInput input(data, size);
    const std::vector<CheckResult> results =
        quillo::fuzz::CheckResultsInput(input, false).results();
    checkJson(results);
    const std::vector<CheckResult> plain = quillo::fuzz::CheckResultsInput(input, true).results();
    if (markupCounts(reportHtml(results)) != markupCounts(reportHtml(plain))) std::abort();
    return 0;
}
