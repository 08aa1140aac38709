#pragma once

#include <QByteArray>
#include <vector>

#include "commands/check_result.h"

namespace quillo::commands {

// report.json: an array with one object per entry, every key present (null where unknown).
QByteArray reportJson(const std::vector<CheckResult>& results);

}  // namespace quillo::commands
