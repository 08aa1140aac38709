#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "commands/check_result.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// A report of `quillo check` read back: its report.json (see report_json.h) and its check.json
// (see report_scope.h), for --merge. A report folder may be anyone's, so both are read as hostile
// input: every key must be there with the type its writer gives it, numbers within their range,
// and a file the report names must be a plain name of a file of its own folder. `error` tells
// the first thing that is wrong, and where.

// The largest report.json and check.json read.
inline constexpr size_t kMostReportJsonBytes = size_t{256} << 20;
inline constexpr size_t kMostScopeJsonBytes = size_t{1} << 20;

struct ReportEntries {
    std::vector<CheckResult> results;
    // Each entry's "number": its place in the check's list, from 1.
    std::vector<size_t> numbers;
};

// The results report.json holds, as its writer had them, but for what it does not keep (the
// pictures' bytes, each load's resources, which hops were redirected, their sent headers) and
// an entry's refusal, which is its error: reportJson of them gives the same bytes again.
std::optional<ReportEntries> readReportJson(const QByteArray& bytes, std::string& error);

std::optional<ReportScope> readScopeJson(const QByteArray& bytes, std::string& error);

// Whether `name` can be the name of a file that the report writes into its folder and that
// ends in `ending` (".png"): letters, digits, '-', '_' and '.', not starting with '.', at most
// 255 bytes. Such a name is a file of the folder itself: no '/', never "..".
bool isReportFileName(const QString& name, const char* ending);

}  // namespace quillo::commands
