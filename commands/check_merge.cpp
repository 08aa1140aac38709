/*
 * Joins the report folders written by the parts of a sharded check into one report of the whole
 * list, reading every part's files as untrusted input. Each file is read through ownFile, relative
 * to a folder descriptor held open for the whole merge, so that a link or a non-regular file in
 * the folder is refused rather than followed or waited on. The calls must come in order:
 * readPartReport for each folder, then joinPartReports to check that the parts belong together and
 * to lay their results out in list order, then copyPartFiles. copyPartFiles reads from the folders
 * now held in the merged report and renames each copied picture or HAR after its place in the
 * whole list.
 */
#include "commands/check_merge.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "base/fd_io.h"
#include "commands/check_report.h"
#include "commands/report_reading.h"

namespace quillo::commands {
namespace {

// How many files that could not be copied are named one by one; the rest are counted.
constexpr size_t kFilesNamed = 10;

// Joins a folder and a name for messages, adding a slash only when one is needed: "a" and "b" give
// "a/b", "a/" gives "a/b", and an empty folder gives just "b".
std::string pathIn(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whole mebibytes, rounded down by the shift: kMostCopiedFileBytes (256 << 20) prints as "256
// MiB".
std::string sizeInMiB(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Why the file `name` of the folder `folder` is not one of the folder's own to read: a link in
// its place (never followed), something that is not a regular file (a FIFO planted there is
// not waited on), or more than `most` bytes; empty when it is. With `bytes`, it is read into
// them. `missing` tells that there is no such file.
std::string ownFile(int folder, const std::string& name, size_t most, QByteArray* bytes,
                    bool& missing) {
    // Reset first, so that every return except the two ENOENT cases below leaves it false.
    missing = false;
    constexpr char kLink[] = "it is a symbolic link, and a report's files are its own";
    constexpr char kNotAFile[] = "it is not a regular file";
    // Looked at before it is opened, so that a device in its place is never opened; and again
    // once open, as it may have been replaced meanwhile.
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW describes the link itself, so S_ISLNK below can see it rather than its
    // target.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        missing = errno == ENOENT;
        return std::strerror(errno);
    }
    if (S_ISLNK(status.st_mode)) return kLink;
    if (!S_ISREG(status.st_mode)) return kNotAFile;
    // O_NOFOLLOW makes a link put in place since the fstatat fail with ELOOP, and O_NONBLOCK keeps
    // the open of a FIFO swapped in meanwhile from blocking.
    Fd file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.ok()) {
        missing = errno == ENOENT;
        return errno == ELOOP ? kLink : std::strerror(errno);
    }
    // The descriptor's own status is checked again, because the name may now point at another file
    // than the one looked at before the open.
    if (::fstat(file.get(), &status) != 0) return std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return kNotAFile;
    // st_size is a signed off_t, so it is widened to unsigned long long before it is compared with
    // the size_t cap.
    if (static_cast<unsigned long long>(status.st_size) > most)
        return "it is larger than " + sizeInMiB(most);
    // Without a buffer the file is only checked, not read; readPartReport calls it this way for
    // each file a report names.
    if (!bytes) return {};
    bytes->clear();
    // The reserve follows the size fstat reported; the loop below still enforces the cap itself.
    bytes->reserve(static_cast<qsizetype>(status.st_size));
    char block[64 * 1024];
    for (;;) {
        // A negative count is treated as a read error with errno set, and zero as the end of the
        // file.
        const ssize_t n = readSome(file.get(), block, sizeof block);
        if (n < 0) return std::strerror(errno);
        if (n == 0) return {};
        // The cap is checked again while reading, because the file may have grown after the fstat;
        // a file of exactly `most` bytes is still accepted.
        if (static_cast<size_t>(bytes->size()) + static_cast<size_t>(n) > most)
            return "it is larger than " + sizeInMiB(most);
        bytes->append(block, n);
    }
}

// The names of the files an entry's report names, each with the ending its kind has.
template <typename Each>
void forEachNamedFile(CheckResult& result, Each each) {
    // When there is no control load, each callback still gets all five calls, with an empty name
    // for the control's files; both callers skip empty names, so a write through `none` goes
    // nowhere.
    QString none;
    LoadResult* control = result.control ? &*result.control : nullptr;
    // The order is the spoof's screenshot, the control's, the diff, then the spoof's and the
    // control's archives; `true` marks a picture, which decides both the name's kind and whether
    // screenshotError is set.
    each(result.spoof.screenshot, "", true);
    each(control ? control->screenshot : none, "-control", true);
    each(result.diffScreenshot, "-diff", true);
    each(result.spoof.archive, "", false);
    each(control ? control->archive : none, "-control", false);
}

// "with --retries 1", "without --compare".
std::string judgingPhrase(const std::string& name, const std::optional<std::string>& value) {
    if (!value) return "without " + name;
    return "with " + name + (value->empty() ? "" : " " + *value);
}

// Why the reports `a` and `b` are not parts of one check; empty when they are.
std::string notPartsOfOneCheck(const PartReport& a, const PartReport& b) {
    // Checks are made in this order: list size, list digest, number of shards, judging options.
    // Only the first mismatch found is reported.
    const std::string both = a.path + " and " + b.path;
    if (a.scope.listSize != b.scope.listSize)
        return both + " are reports of different lists, of " + std::to_string(a.scope.listSize) +
               " entries and of " + std::to_string(b.scope.listSize);
    if (a.scope.listDigest != b.scope.listDigest)
        return both + " are reports of different lists (of as many entries, but not the same)";
    if (a.scope.shards != b.scope.shards) {
        const auto split = [](unsigned shards) {
            return shards == 1 ? std::string("the whole list")
                               : "the list split in " + std::to_string(shards) + " parts";
        };
        return both + " are reports of different splits (" + split(a.scope.shards) + ", and " +
               split(b.scope.shards) + "); give the parts of one split";
    }
    // The judging options are compared pair by pair in the order judgingWords gives them, and the
    // first pair that differs is named from both sides.
    const auto words = judgingWords(a.scope.judgedBy), others = judgingWords(b.scope.judgedBy);
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] != others[i])
            return both + " were checked with other options: " + a.path + " " +
                   judgingPhrase(words[i].first, words[i].second) + ", " + b.path + " " +
                   judgingPhrase(others[i].first, others[i].second);
    return {};
}

}  // namespace

// The folder is opened once, and every read below goes through this descriptor. A rename or a link
// swapped in for the path afterwards therefore cannot redirect the reads.
std::optional<PartReport> readPartReport(const std::string& path, std::string& error) {
    PartReport report;
    report.path = path;
    report.folder = Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!report.folder.ok()) {
        error = "cannot read the report folder " + path + " (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    // Returns nullopt after setting `error`, so a check can both report and fail in one `return
    // notAReport(...)`.
    const auto notAReport = [&](const std::string& why) {
        error = path + " is not a report of quillo check to join: " + why;
        return std::nullopt;
    };
    // Each of the two files, whole, from the folder itself.
    const auto read = [&](const char* name, size_t most, QByteArray& bytes) {
        bool missing = false;
        const std::string why = ownFile(report.folder.get(), name, most, &bytes, missing);
        if (why.empty()) return true;
        // The nullopt that notAReport returns is discarded here; the caller returns nullopt itself
        // when this lambda returns false.
        notAReport(missing ? std::string("it has no ") + name : std::string(name) + ": " + why);
        return false;
    };
    QByteArray bytes;
    // check.json is read first, because its scope is what report.json's entry count and numbers
    // are checked against.
    if (!read("check.json", kMostScopeJsonBytes, bytes)) return std::nullopt;
    std::string why;
    std::optional<ReportScope> scope = readScopeJson(bytes, why);
    if (!scope) return notAReport(why);
    if (!read("report.json", kMostReportJsonBytes, bytes)) return std::nullopt;
    std::optional<ReportEntries> entries = readReportJson(bytes, why);
    // The raw JSON is released before the named files are checked.
    bytes.clear();
    if (!entries) return notAReport(why);
    if (entries->results.size() != scope->entries())
        return notAReport("its report.json holds " + std::to_string(entries->results.size()) +
                          " entries, and its check.json names " + std::to_string(scope->entries()));
    // Each result's number must be its place in the whole list, counting from one. If
    // positionOf(0) is 7, the first result must be number 8.
    for (size_t i = 0; i < entries->numbers.size(); ++i)
        if (entries->numbers[i] != scope->positionOf(i) + 1)
            return notAReport("entry " + std::to_string(i + 1) + " of its report.json is number " +
                              std::to_string(entries->numbers[i]) + ", where its check.json has " +
                              std::to_string(scope->positionOf(i) + 1));
    // A file it names that is there must be one of its own; one that is not is said on copying.
    for (CheckResult& result : entries->results) {
        // After the first problem the remaining names are passed over. A named file that is
        // missing is not a problem at this stage, since copying reports it.
        forEachNamedFile(result, [&](const QString& name, const char*, bool) {
            if (name.isEmpty() || !why.empty()) return;
            bool missing = false;
            const std::string problem = ownFile(report.folder.get(), name.toStdString(),
                                                kMostCopiedFileBytes, nullptr, missing);
            if (!problem.empty() && !missing) why = name.toStdString() + ": " + problem;
        });
        if (!why.empty()) return notAReport(why);
    }
    report.scope = std::move(*scope);
    report.results = std::move(entries->results);
    return report;
}

// Reports are taken by value: their results are moved into the merge, and the reports themselves,
// with their open folders, end up in merged.reports.
std::optional<MergedReport> joinPartReports(std::vector<PartReport> reports, std::string& error) {
    MergedReport merged;
    if (reports.empty()) {
        error = "no report to join";
        return std::nullopt;
    }
    // Each folder once, by whatever path.
    std::map<std::pair<dev_t, ino_t>, size_t> folders;
    for (size_t r = 0; r < reports.size(); ++r) {
        struct stat status {};
        if (::fstat(reports[r].folder.get(), &status) != 0) {
            error = "cannot read the report folder " + reports[r].path + " (" +
                    std::strerror(errno) + ")";
            return std::nullopt;
        }
        const auto [earlier, added] = folders.emplace(std::pair(status.st_dev, status.st_ino), r);
        if (!added) {
            error = reports[earlier->second].path + " and " + reports[r].path +
                    " are the same report folder, given twice";
            return std::nullopt;
        }
        // Every report is compared with the first, so together they all agree on list, split and
        // options; the first report is also compared with itself, which passes.
        if (std::string why = notPartsOfOneCheck(reports.front(), reports[r]); !why.empty()) {
            error = why;
            return std::nullopt;
        }
    }
    // Each part's report, and where its entries start among that report's results.
    struct Held {
        size_t report;
        size_t offset;
    };
    // Maps each shard number to the report holding it and the shard's first index among that
    // report's results. A report holding shards 2 and 3, of 4 and 3 entries, gives shard 2 offset
    // 0 and shard 3 offset 4.
    std::map<unsigned, Held> held;
    for (size_t r = 0; r < reports.size(); ++r) {
        size_t offset = 0;
        for (const ListPart& part : reports[r].scope.parts) {
            if (const auto earlier = held.find(part.shard); earlier != held.end()) {
                error = "shard " + std::to_string(part.shard) + " of " +
                        std::to_string(reports[r].scope.shards) + " is given twice, in " +
                        reports[earlier->second.report].path + " and in " + reports[r].path;
                return std::nullopt;
            }
            held[part.shard] = {r, offset};
            offset += part.count;
        }
    }
    const ReportScope& first = reports.front().scope;
    merged.scope.listSize = first.listSize;
    merged.scope.listDigest = first.listDigest;
    merged.scope.shards = first.shards;
    merged.scope.judgedBy = first.judgedBy;
    // Walking shards from 1 to N puts the merged results in list order whatever order the folders
    // were given in. listPart recomputes each part's range from the shared list size and split.
    for (unsigned shard = 1; shard <= first.shards; ++shard) {
        const ListPart part = listPart(first.listSize, shard, first.shards);
        const auto found = held.find(shard);
        if (found == held.end()) {
            merged.scope.missing.push_back(part);
            continue;
        }
        merged.scope.parts.push_back(part);
        std::vector<CheckResult>& results = reports[found->second.report].results;
        for (size_t i = 0; i < part.count; ++i) {
            merged.results.push_back(std::move(results[found->second.offset + i]));
            merged.from.push_back(found->second.report);
        }
    }
    // The moved-from results are dropped, but the reports are kept: their folders stay open for
    // copyPartFiles.
    for (PartReport& report : reports) report.results.clear();
    merged.reports = std::move(reports);
    return merged;
}

// Each result's file names are rewritten in place, to the copy's name on success or to empty on
// failure. `merged` must therefore come from joinPartReports, with its folders still open.
std::vector<std::string> copyPartFiles(MergedReport& merged, const ReportFolder& out) {
    std::vector<std::string> messages;
    size_t unnamed = 0;
    // Once `out` could not take a file, the rest are not tried.
    std::string stopped;
    for (size_t i = 0; i < merged.results.size(); ++i) {
        CheckResult& result = merged.results[i];
        const PartReport& from = merged.reports[merged.from[i]];
        // The whole-list position and size decide the copy's name, so that files of different
        // parts can never clash.
        const size_t position = merged.scope.positionOf(i);
        const size_t count = merged.scope.listSize;
        forEachNamedFile(result, [&](QString& name, const char* suffix, bool picture) {
            if (name.isEmpty()) return;
            const QString wanted = picture ? screenshotName(position, count, suffix)
                                           : archiveName(position, count, suffix);
            std::string why;
            // After a write failure, each later named file is dropped with this reason but adds no
            // message; the one message already added says so.
            if (!stopped.empty()) {
                why = "not copied, as an earlier file could not be written: " + stopped;
            } else {
                QByteArray bytes;
                bool missing = false;
                const std::string source = name.toStdString();
                why = ownFile(from.folder.get(), source, kMostCopiedFileBytes, &bytes, missing);
                if (!why.empty()) {
                    why = "cannot copy " + pathIn(from.path, source) + " (" + why + ")";
                    // Only the first kFilesNamed messages name a file; further read failures are
                    // counted. For example, 13 read failures give 10 messages plus "and 3 more
                    // files could not be copied".
                    if (messages.size() < kFilesNamed)
                        messages.push_back(why);
                    else
                        ++unnamed;
                } else {
                    why = out.write(wanted.toStdString(),
                                    {bytes.constData(), static_cast<size_t>(bytes.size())});
                    if (!why.empty()) {
                        stopped = why;
                        messages.push_back(why + "; the files after it were left out");
                    }
                }
            }
            // On success the entry now names the copy, under the whole-list name.
            if (why.empty()) {
                name = wanted;
                return;
            }
            // On failure the entry goes without the file. Only a picture records the reason, and
            // only when the entry has no screenshot error yet, so the first one stands.
            name.clear();
            if (picture && result.screenshotError.empty()) result.screenshotError = why;
        });
    }
    if (unnamed > 0)
        messages.push_back("and " + std::to_string(unnamed) + " more files could not be copied");
    return messages;
}

}  // namespace quillo::commands
