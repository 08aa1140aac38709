#pragma once

#include <string>

#include "browse/spoof_record.h"
#include "commands/check_options.h"
#include "commands/check_result.h"

namespace quillo::commands {

// The record of an entry that was never loaded, with why.
SpoofRecord failedRecord(std::string error);

// An entry passes when its journey settled (no error, within the wait) on a page with a status
// below 400 (or one --expect-status names), the document.referrer of the spoof's page names the
// referrer sent wherever that is a web address (by the one rule of spoof_record.h, which the
// helper applied), and with --expect-params-kept its target's query reached that page whole.
// Otherwise this says why not ("status 404"); empty when it passed.
std::string checkFailure(const SpoofRecord& record, const std::string& referrerSent,
                         const CheckOptions& options);

// The entry's verdict, from its loads: checkFailure of the spoof's; with --compare, the
// comparison with the control (when both landed) and what --expect-difference or --expect-same
// asks of it. A load of an entry that passed is flaky when it landed on a later load; the entry
// passes all the same.
void judge(CheckResult& result, const CheckOptions& options);

// Which of a flaky entry's loads passed on which load: "the load without the referrer passed on
// load 2"; empty when none was flaky.
std::string flakyLoads(const CheckResult& result);

}  // namespace quillo::commands
