#pragma once

#include <QByteArray>
#include <vector>

#include "commands/check_result.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// report.json: an array with one object per entry, every key present (null where unknown), its
// "number" its place in the check's list (from 1) as `scope` gives it; without a scope, the
// results are the whole list. Read back by readReportJson (report_reading.h).
QByteArray reportJson(const std::vector<CheckResult>& results);
QByteArray reportJson(const std::vector<CheckResult>& results, const ReportScope& scope);

// report.json a piece at a time, for a report too long to hold whole: its start, each entry's
// object in order (the first one told so, and `position` its place in the list, from 0), and
// its end after `count` entries.
inline QByteArray reportJsonStart() { return "[\n"; }
QByteArray reportJsonEntry(const CheckResult& result, bool first, size_t position);
QByteArray reportJsonEnd(size_t count);

}  // namespace quillo::commands
