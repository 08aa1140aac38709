#pragma once

#include <QByteArray>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/spoof_text.h"
#include "commands/check_options.h"

namespace quillo::commands {

// Which entries of a check's list a report holds, and what judged them. A check of a part of
// the list (--shard) says which part of which list, so that --merge joins only the parts of one
// check, and knows which are missing. Written beside report.json as check.json.

// The most entries a list of a report may have (check.json is read as hostile input).
inline constexpr size_t kMostListEntries = 100'000'000;

// One of the parts of a list (see listPart).
struct ListPart {
    unsigned shard = 1;  // from 1
    size_t first = 0;    // the place of its first entry in the list, from 0
    size_t count = 0;
};

// The `shard`-th (from 1) of `shards` parts of a list of `size` entries. The parts follow each
// other in the list's order, and their sizes differ by one at most, the larger ones first: 10
// entries in 3 parts are 4, 3 and 3. A part of a list shorter than its number of parts may be
// empty.
ListPart listPart(size_t size, unsigned shard, unsigned shards);

// What tells two lists apart: the same entries (their bytes) in the same order give the same
// text, "sha256:" and 64 hexadecimal digits.
std::string listDigest(const std::vector<SpoofLine>& lines);

struct ReportScope {
    size_t listSize = 0;
    std::string listDigest;
    unsigned shards = 1;
    std::vector<ListPart> parts;    // those the report holds, in the list's order
    std::vector<ListPart> missing;  // of a merge: the parts whose report was not given
    // The options that judged the entries and shape the summary (see judgingWords); the others
    // are left as they are by default.
    CheckOptions judgedBy;

    // A report of a whole list of `entries`, judged by `options`.
    static ReportScope whole(size_t entries, const CheckOptions& options = {});
    // How many entries the report holds: those of its parts.
    size_t entries() const;
    // The place in the list (from 0) of the report's entry at `index` (from 0).
    size_t positionOf(size_t index) const;
    // How many entries the missing parts hold.
    size_t entriesMissing() const;
};

// The options that judge a check's entries or shape its summary, each as its name and its value
// in the command's words: none for a flag that was not given or --expect-status when it was
// not, "" for a flag given ("--compare"), the value otherwise ("--retries", "1").
std::vector<std::pair<std::string, std::optional<std::string>>> judgingWords(
    const CheckOptions& options);

// check.json: the scope as an object (read back by readScopeJson, report_reading.h).
QByteArray scopeJson(const ReportScope& scope);

// The word check.json's "format" holds, for this shape of it.
inline constexpr char kScopeFormat[] = "quillo check report 1";

// "entries 5 to 7", "entry 5", "no entries": what a part holds, its places from 1.
std::string partInWords(const ListPart& part);

// "shard 3 of 3", "shards 2 and 4 of 4": which parts are missing; empty when none is.
std::string missingShardsInWords(const ReportScope& scope);

}  // namespace quillo::commands
