#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/fd.h"
#include "commands/check_result.h"
#include "commands/report_folder.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// `quillo check --merge`: the reports of a check's parts (see --shard) joined into one, as a
// check of the whole list would have written it. No page is loaded: only the reports' files are
// read, as hostile input (see report_reading.h).

// The largest picture or HAR copied from a part's report.
inline constexpr size_t kMostCopiedFileBytes = size_t{256} << 20;

// One report folder given to --merge, read.
struct PartReport {
    std::string path;  // as given
    Fd folder;         // held open: every file is read from this very folder
    ReportScope scope;
    std::vector<CheckResult> results;
};

// Reads the report in the folder at `path`: its check.json and report.json, each a regular file
// of the folder's own (a link is refused, never followed) within the size caps; its entries
// must be its parts' entries, in order, and each file it names a regular file of the folder
// (one that is missing is said when it is copied). `error` says why it is not a report to join.
std::optional<PartReport> readPartReport(const std::string& path, std::string& error);

struct MergedReport {
    ReportScope scope;
    std::vector<CheckResult> results;
    std::vector<size_t> from;  // for each result, the report in `reports` it came from
    std::vector<PartReport> reports;
};

// Joins `reports` in the list's order. They must be parts of one list (the same entries), split
// the same way and judged by the same options, and no folder or part may be given twice; the
// parts that no report holds are the merge's missing ones. `error` says why they cannot be
// joined.
std::optional<MergedReport> joinPartReports(std::vector<PartReport> reports, std::string& error);

// Copies each entry's pictures and HARs from its part's folder into `out`, named as a check of
// the whole list names them (entry-007.png: see screenshotName), so that no two clash whatever
// the parts named them. A file that cannot be copied is left out: the entry goes without it, and
// a picture's screenshotError says why. Returns the messages for the user, none when every file
// was copied.
std::vector<std::string> copyPartFiles(MergedReport& merged, const ReportFolder& out);

}  // namespace quillo::commands
