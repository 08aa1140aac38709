#pragma once

#include <QByteArray>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/file_replace.h"
#include "commands/check_result.h"
#include "commands/check_summary.h"
#include "commands/report_folder.h"
#include "commands/report_scope.h"

namespace quillo::commands {

// The report of a check, made as each entry gets its verdict: the entry's object of
// report.json, its row of index.html and its <testcase> of the JUnit file are written at once
// into a file of the report folder that has no name (see ReportFolder::unnamedFile), and the
// entry's result can go. What stays in memory for each entry is what the summary and the page
// order need, so that a list of 10,000 entries costs no more memory than one of 200. Where no
// such file can be made, or once one of its writes fails, the pieces are kept in memory.
class ReportSpool {
public:
    // The entries are those of `scope`, numbered by their places in its list.
    ReportSpool(const ReportFolder& folder, const ReportScope& scope, bool junit);

    // The entry at `index` (from 0, of the scope's entries) has its verdict, its pictures and
    // its requests written.
    void add(size_t index, const CheckResult& result);

    const CheckCounts& counts() const { return counts_; }
    // The failed entries of lowest place in the list, at most kFailuresNamed, by place: their
    // descriptions and why each failed, in one line as a terminal shows it.
    static constexpr size_t kFailuresNamed = 10;
    const std::map<size_t, std::string>& failuresNamed() const { return failuresNamed_; }

    // Writes report.json, check.json and the pages of index.html into the folder (see
    // writeCheckReport).
    // Returns the messages for the user, none when all were written.
    std::vector<std::string> writeReport() const;
    // Writes the JUnit file (see writeWholeFile); the message for the user, empty when written.
    std::string writeJunit(const std::string& path) const;

private:
    enum Piece { kJson, kHtml, kJunit, kPieces };
    struct Place {
        off_t offset = -1;  // -1: in `kept`
        size_t size = 0;
        QByteArray kept;
    };
    struct Entry {
        bool added = false;
        bool passed = false;
        double seconds = 0;
        Place pieces[kPieces];
    };

    void keep(Place& place, const QByteArray& bytes);
    void nameFailure(size_t position, const CheckResult& result);
    // The piece's bytes back; empty, with errno set, when they cannot be read.
    QByteArray piece(size_t index, Piece which) const;
    // Puts each entry's piece in order, `between` them; false once one could not be.
    bool putEach(Piece which, const PutBytes& put, std::string_view between) const;

    const ReportFolder& folder_;
    ReportScope scope_;
    bool junit_;
    Fd file_;
    bool writable_;  // pieces still go to the file
    off_t end_ = 0;
    bool junitFailed_ = false;  // an entry's <testcase> could not be made
    std::vector<Entry> entries_;
    CheckCounts counts_;
    std::map<size_t, std::string> failuresNamed_;
};

}  // namespace quillo::commands
