#pragma once

#include <QByteArray>
#include <vector>

#include "commands/check_result.h"

namespace quillo::commands {

// index.html: a summary bar with the counts, then a row per entry (failed entries first, each
// group in file order): its verdict as a coloured chip, its description, its landing address and
// a short reason, which opens (a <details>, no script) onto its pictures side by side, its texts,
// its requests, what became of its query parameters and, with --compare, what differs without
// the referrer. Every text is escaped; the page loads nothing but the report's own pictures.
QByteArray reportHtml(const std::vector<CheckResult>& results);

}  // namespace quillo::commands
