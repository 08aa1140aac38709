#pragma once

#include <QByteArray>
#include <vector>

#include "commands/check_result.h"

namespace quillo::commands {

// report.json: an array with one object per entry, every key present (null where unknown).
QByteArray reportJson(const std::vector<CheckResult>& results);

// report.json a piece at a time, for a report too long to hold whole: its start, each entry's
// object in order (the first one told so), and its end after `count` entries.
inline QByteArray reportJsonStart() { return "[\n"; }
QByteArray reportJsonEntry(const CheckResult& result, bool first);
QByteArray reportJsonEnd(size_t count);

}  // namespace quillo::commands
