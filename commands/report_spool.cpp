/*
 * Builds a check's report one entry at a time. Each entry's JSON object, HTML row and optional
 * JUnit <testcase> go into an unnamed spool file as soon as the entry is added. add updates the
 * counts and the named failures, then hands each piece to keep, which appends it to the file and
 * records where it went, or holds its bytes once the file fails. writeReport and writeJunit later
 * read the pieces back in list order through putEach and piece, so every add must come before
 * them.
 */
#include "commands/report_spool.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "base/fd_io.h"
#include "base/utf8.h"
#include "commands/check_progress.h"
#include "commands/junit_report.h"
#include "commands/report_html.h"
#include "commands/report_json.h"

namespace quillo::commands {
namespace {

// A named failure's line is cut here: a reason may quote a page's title.
constexpr size_t kFailureLineMost = 200;

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

}  // namespace

// file_ is declared before writable_, so the file is already open when writable_ asks ok();
// entries_ starts with one empty Entry for each entry of the scope.
ReportSpool::ReportSpool(const ReportFolder& folder, const ReportScope& scope, bool junit)
    : folder_(folder),
      scope_(scope),
      junit_(junit),
      file_(folder.unnamedFile()),
      writable_(file_.ok()),
      entries_(scope.entries()) {
    // No add comes for the entries of missing parts, so they count as not checked from the start.
    counts_.notChecked = scope.entriesMissing();
    counts_.partsMissing = scope.missing.size();
}

// size is set on both branches: putEach compares it with what piece returns to tell a failed read
// from an empty piece. offset is the end before this write, so the pieces lie back to back in the
// file.
void ReportSpool::keep(Place& place, const QByteArray& bytes) {
    place.size = static_cast<size_t>(bytes.size());
    if (writable_ && writeAll(file_.get(), viewOf(bytes))) {
        place.offset = end_;
        end_ += static_cast<off_t>(bytes.size());
        return;
    }
    // A full disk, say: this piece and those after it stay in memory (the file's end is no
    // longer known), and the pieces written before are read from the file still.
    writable_ = false;
    place.kept = bytes;
}

void ReportSpool::add(size_t index, const CheckResult& result) {
    // at throws for an index beyond the scope's entries. A second add for the same index returns
    // without counting again.
    Entry& entry = entries_.at(index);
    if (entry.added) return;
    entry.added = true;
    entry.passed = result.passed;
    entry.seconds = result.seconds;
    ++counts_.entries;
    ++(result.passed ? counts_.passed : counts_.failed);
    if (result.flaky()) ++counts_.flaky;
    if (result.control) ++counts_.compared;
    if (result.comparison && result.comparison->answers) ++counts_.answering;
    // The entry is numbered by its place in the list, not by its index: for shard 2 of 10 entries
    // in 3 parts, index 0 is place 4.
    const size_t position = scope_.positionOf(index);
    if (!result.passed) nameFailure(position, result);
    keep(entry.pieces[kJson], reportJsonEntry(result, true, position));
    keep(entry.pieces[kHtml], reportEntryHtml(result, position, scope_.listSize));
    if (junit_) {
        const QByteArray testCase = junitCase(result);
        if (testCase.isEmpty()) junitFailed_ = true;
        keep(entry.pieces[kJunit], testCase);
    }
}

void ReportSpool::nameFailure(size_t position, const CheckResult& result) {
    // failuresNamed_ is ordered by place. Once it is full, a failure placed after its last entry
    // is skipped; otherwise the failure goes in and the last entry is dropped. With places 3 to 40
    // held, a failure at 12 enters and 40 leaves.
    if (failuresNamed_.size() == kFailuresNamed && position > failuresNamed_.rbegin()->first)
        return;
    std::string line =
        printableText(result.entry.description) + ": " + printableText(result.failure);
    if (line.size() > kFailureLineMost)
        line = line.substr(0, utf8CutLength(line, kFailureLineMost)) + "...";
    failuresNamed_[position] = std::move(line);
    if (failuresNamed_.size() > kFailuresNamed)
        failuresNamed_.erase(std::prev(failuresNamed_.end()));
}

QByteArray ReportSpool::piece(size_t index, Piece which) const {
    const Place& place = entries_[index].pieces[which];
    if (place.offset < 0) return place.kept;
    QByteArray bytes(static_cast<qsizetype>(place.size), Qt::Uninitialized);
    size_t done = 0;
    // pread reads at absolute offsets, so no file position is moved. A short read loops for the
    // rest, and EINTR retries.
    while (done < place.size) {
        const ssize_t n = ::pread(file_.get(), bytes.data() + done, place.size - done,
                                  place.offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A read of 0 bytes before the piece is whole means the file is shorter than recorded,
            // so errno becomes EIO.
            if (n == 0) errno = EIO;
            return {};
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

// Each piece read back as it is written out: what was read once is not held.
bool ReportSpool::putEach(Piece which, const PutBytes& put, std::string_view between) const {
    bool first = true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].added) continue;
        const QByteArray bytes = piece(i, which);
        // An empty result counts as a failed read only when the piece had bytes; a piece of size 0
        // is put as nothing.
        if (bytes.isEmpty() && entries_[i].pieces[which].size > 0) return false;
        // between goes only before the second piece and later ones, so the JSON array gets no
        // trailing comma.
        if (!first && !put(between)) return false;
        if (!put(viewOf(bytes))) return false;
        first = false;
    }
    return true;
}

std::vector<std::string> ReportSpool::writeReport() const {
    std::vector<std::string> errors;
    const std::string json = folder_.writeInPieces("report.json", [&](const PutBytes& put) {
        return put(viewOf(reportJsonStart())) && putEach(kJson, put, ",\n") &&
               put(viewOf(reportJsonEnd(counts_.entries)));
    });
    // A failed report.json does not stop the rest: check.json and the pages are still written, and
    // each failure's message is gathered.
    if (!json.empty()) errors.push_back(json);
    if (std::string scope = folder_.write("check.json", viewOf(scopeJson(scope_))); !scope.empty())
        errors.push_back(std::move(scope));

    // The pages' rows are the entries that were added, in order.
    std::vector<size_t> added;
    std::vector<bool> passed;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].added) continue;
        added.push_back(i);
        passed.push_back(entries_[i].passed);
    }
    // Row `at` reads back the HTML of entry added[at] only when it is asked for; `added` lives
    // until the call below returns.
    const ReportRows rows{counts_, std::move(passed),
                          [this, &added](size_t at) { return piece(added[at], kHtml); }, scope_};
    forEachReportPage(rows, [&](const std::string& name, const QByteArray& html) {
        std::string error = folder_.write(name, viewOf(html));
        if (error.empty()) return true;
        errors.push_back(std::move(error));
        return false;
    });

    return errors;
}

std::string ReportSpool::writeJunit(const std::string& path) const {
    if (junitFailed_) return "cannot write " + path + " (its XML could not be made)";
    double seconds = 0;
    // Entries never added keep 0 seconds, so the total covers only the entries checked.
    for (const Entry& entry : entries_) seconds += entry.seconds;
    return writeWholeFileInPieces(path,
                                  [&](const PutBytes& put) {
                                      return put(viewOf(junitStart(counts_, seconds))) &&
                                             putEach(kJunit, put, "") &&
                                             put(viewOf(junitMissing(scope_))) &&
                                             put(viewOf(junitEnd()));
                                  })
        .toStdString();
}

}  // namespace quillo::commands
