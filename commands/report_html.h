#pragma once

#include <QByteArray>
#include <vector>

#include "commands/check_result.h"

namespace quillo::commands {

// index.html: the counts, then a table with a row per entry (failed entries first) and a
// thumbnail of each of its pictures; every text is escaped.
QByteArray reportHtml(const std::vector<CheckResult>& results);

}  // namespace quillo::commands
