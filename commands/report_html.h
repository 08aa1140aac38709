#pragma once

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/check_result.h"
#include "commands/check_summary.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// How many entries a page of index.html shows: a long list is paged, so that each page opens at
// once.
inline constexpr size_t kEntriesPerPage = 200;

// The file name of page `page` (from 0): index.html, then index-2.html, index-3.html...
std::string reportPageName(size_t page);

// index.html and the pages after it, each handed to `page` with its file name, one at a time,
// until `page` returns false. Each page has the summary bar (the counts of the whole check, and
// links to the other pages), then a row per entry: its verdict as a coloured chip, its
// description, its landing address and a short reason, which opens (a <details>, no script)
// onto its pictures side by side, its texts, its requests, what became of its query parameters
// and, with --compare, what differs without the referrer. Failed entries come first across all
// the pages, each group in file order. Every text is escaped; the page loads nothing but the
// report's own pictures. Each entry is numbered by its place in the check's list, as `scope`
// gives it (without one, the results are the whole list), and a merge's missing parts are
// named under the summary bar.
void forEachReportPage(const std::vector<CheckResult>& results,
                       const std::function<bool(const std::string&, const QByteArray&)>& page);
void forEachReportPage(const std::vector<CheckResult>& results, const ReportScope& scope,
                       const std::function<bool(const std::string&, const QByteArray&)>& page);

// The same from what the pages need of each entry, for a report too long to hold whole: the
// counts, whether each passed, and each one's row with what it opens onto (reportEntryHtml),
// asked for by index as its page is made.
struct ReportRows {
    CheckCounts counts;
    std::vector<bool> passed;
    std::function<QByteArray(size_t index)> entryHtml;
    ReportScope scope;  // of a merge, its missing parts are named under the summary bar
};
void forEachReportPage(const ReportRows& rows,
                       const std::function<bool(const std::string&, const QByteArray&)>& page);
// The row of the entry at `index` (from 0: its place in the check's list) of a list of `count`,
// as its page holds it.
QByteArray reportEntryHtml(const CheckResult& result, size_t index, size_t count);

// The first page, index.html: the whole report for up to kEntriesPerPage entries.
QByteArray reportHtml(const std::vector<CheckResult>& results);

}  // namespace quillo::commands
