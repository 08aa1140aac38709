#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "base/file_replace.h"
#include "commands/check_result.h"
#include "commands/check_summary.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// The check as JUnit XML, as GitLab, Jenkins and GitHub's test reporters read it: one
// <testsuite name="quillo check">, one <testcase> per entry named by its description, with a
// <failure> whose message says why it failed, and its requests (and "flaky" when it passed on a
// later load) in <system-out>. A character that XML cannot hold shows as U+FFFD. Empty when
// the XML writer failed. Of a merge (see `scope`), each part whose report was not given is a
// test case of its own that failed, so that a CI runner that died does not read as passed.
QByteArray junitXml(const std::vector<CheckResult>& results);
QByteArray junitXml(const std::vector<CheckResult>& results, const ReportScope& scope);

// The same a piece at a time, for a report too long to hold whole: its start, with the counts
// and the time of all the entries, each entry's <testcase> (empty when the XML writer failed),
// the test cases of a merge's missing parts, and its end.
QByteArray junitStart(const CheckCounts& counts, double seconds);
QByteArray junitCase(const CheckResult& result);
QByteArray junitMissing(const ReportScope& scope);
QByteArray junitEnd();

// Writes `bytes` to `path` whole or not at all: into a new file beside it, then renamed over it,
// so that a link at `path` is replaced, never followed. The file is new each time, with the mode
// the umask gives (0644 under umask 022, 0600 under 077). Returns the message for the user,
// empty when written.
QString writeWholeFile(const std::string& path, const QByteArray& bytes);
// The same with the bytes made a piece at a time (see replaceFileInPieces).
QString writeWholeFileInPieces(const std::string& path,
                               const std::function<bool(const PutBytes&)>& write);

}  // namespace quillo::commands
