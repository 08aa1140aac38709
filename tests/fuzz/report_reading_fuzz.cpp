// Any bytes, read as a report's report.json and as its check.json (as --merge reads another
// user's report folder): the readers never crash, a file the results name is always a plain
// name of the report's own folder, and what was read is written again as it is read again:
// writing, reading and writing give the same bytes.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "commands/report_json.h"
#include "commands/report_reading.h"
#include "commands/report_scope.h"

using namespace quillo::commands;

namespace {

bool ownName(const QString& name, const char* ending) {
    return name.isEmpty() ||
           (isReportFileName(name, ending) && !name.contains('/') && name != ".." && name != ".");
}

void checkEntries(const QByteArray& bytes) {
    std::string error;
    const std::optional<ReportEntries> read = readReportJson(bytes, error);
    if (!read) {
        if (error.empty()) std::abort();
        return;
    }
    if (read->numbers.size() != read->results.size()) std::abort();
    for (const CheckResult& result : read->results) {
        const LoadResult none;
        const LoadResult& control = result.control ? *result.control : none;
        if (!ownName(result.spoof.screenshot, ".png") || !ownName(control.screenshot, ".png") ||
            !ownName(result.diffScreenshot, ".png") || !ownName(result.spoof.archive, ".har") ||
            !ownName(control.archive, ".har"))
            std::abort();
    }
    const ReportScope scope = ReportScope::whole(read->results.size());
    const QByteArray written = reportJson(read->results, scope);
    const std::optional<ReportEntries> again = readReportJson(written, error);
    if (!again || reportJson(again->results, scope) != written) std::abort();
}

void checkScope(const QByteArray& bytes) {
    std::string error;
    const std::optional<ReportScope> read = readScopeJson(bytes, error);
    if (!read) {
        if (error.empty()) std::abort();
        return;
    }
    for (const auto* parts : {&read->parts, &read->missing})
        for (const ListPart& part : *parts) {
            const ListPart expected = listPart(read->listSize, part.shard, read->shards);
            if (part.first != expected.first || part.count != expected.count) std::abort();
        }
    if (read->entries() + read->entriesMissing() > read->listSize) std::abort();
    const QByteArray written = scopeJson(*read);
    const std::optional<ReportScope> again = readScopeJson(written, error);
    if (!again || scopeJson(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkEntries(bytes);
    checkScope(bytes);
    return 0;
}
