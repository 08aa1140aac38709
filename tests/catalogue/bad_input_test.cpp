/*
 * Feeds a table of odd spoofs.txt layouts through one load and one save, and checks the load's
 * outcome, the entries kept, any save error and the bytes left afterwards. QuilloRun wires a
 * DescriptionList and two StrictLists into a Catalogue with nothing selected, loads with
 * loadSpoofFile appending each yielded line, and saves with writeSpoofFile using text built by
 * spoofFileText over a scratch list. Each case gets its own TempFolder, which is made the working
 * folder so that the relative name "spoofs.txt" resolves inside it. A second test runs two loads
 * over one file and checks that the later save wins whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/description_list.h"
#include "catalogue/list_error.h"
#include "catalogue/spoof_file.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

// One run of Quillo at the file level: load into the three lists, then save them back.
struct QuilloRun {
    DescriptionList descriptions;
    StrictList targets, referrers, scratch;
    // The selection callback always returns -1, so nothing is selected. Only appends and reads are
    // used here.
    Catalogue catalogue{descriptions, targets, referrers, [] { return -1; }};
    LoadOutcome outcome;

    explicit QuilloRun(const std::string& path) {
        // The lines are appended in the order the loader yields them. The outcome records how far
        // the file was read, apart from which entries were kept.
        outcome = loadSpoofFile(path, [&](SpoofLine&& line) {
            catalogue.appendEntry(line.description, line.target, line.referrer);
        });
    }
    // The save at close; returns the error it raised, or "".
    std::string save(const std::string& path) {
        try {
            writeSpoofFile(path, spoofFileText(catalogue, scratch), false);
        } catch (const QuilloError& e) {
            // Only QuilloError is caught. Its message is what the table's saveError is compared
            // against.
            return e.what();
        }
        return "";
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> all;
        catalogue.forEachEntry([&](const std::string& d, const std::string& t,
                                   const std::string& r) { all.push_back(d + "|" + t + "|" + r); });
        return all;
    }
};

struct BadInput {
    const char* name;
    std::function<void(const TempFolder&)> make;  // lays out spoofs.txt
    LoadOutcome outcome;
    std::vector<std::string> entries;
    std::string saveError;      // "" when the save succeeds
    // This is checked only when saveError is empty. A refused save is instead checked by inode and
    // mode.
    std::string fileAfterSave;  // what spoofs.txt (or its target) holds after the save
};

// That is 10,485,760 bytes of 'x' and 102,400 of 'y'.
const std::string kTenMegabytes(10 * 1024 * 1024, 'x');
const std::string kHundredKilobytes(100 * 1024, 'y');

void write(const TempFolder& folder, const std::string& bytes) {
    writeFile(folder.file("spoofs.txt"), bytes);
}

TEST(BadInput, EachGivesAClearOutcomeAndLosesNothing) {
    // Worked cases: with byte 26, loading stops at that byte, so "b;t" is kept as description b,
    // an empty target and referrer t. It is saved as "b;;t", and line c is lost (Shortened). With
    // LF-only lines there is no CR LF, so the whole file is one line split at its first two
    // semicolons: description "a", target "t", referrer "r\nb;t;r". The save then adds one CR LF
    // at the end.
    const BadInput cases[] = {
        {"a folder named spoofs.txt",
         [](const TempFolder& f) { ::mkdir(f.file("spoofs.txt").c_str(), 0755); },
         LoadOutcome::Missing,
         {},
         "Cannot create file spoofs.txt",
         ""},
        {"0 bytes", [](const TempFolder& f) { write(f, ""); }, LoadOutcome::Complete, {}, "", ""},
        {"only blank lines",
         [](const TempFolder& f) { write(f, "\r\n  \r\n\t\r\n\r"); },
         LoadOutcome::Complete,
         {},
         "",
         ""},
        {"one line of 10 MB",
         [](const TempFolder& f) { write(f, "d;t;" + kTenMegabytes); },
         LoadOutcome::Complete,
         {"d|t|" + kTenMegabytes},
         "",
         "d;t;" + kTenMegabytes + "\r\n"},
        {"NUL bytes",
         [](const TempFolder& f) { write(f, std::string("a\0b;t\0;r", 8)); },
         LoadOutcome::Complete,
         {std::string("a\0b|t\0|r", 8)},
         "",
         std::string("a\0b;t\0;r\r\n", 10)},
        {"byte 26 in the middle",
         [](const TempFolder& f) { write(f, "a;t;r\r\nb;t\x1a;r\r\nc;t;r\r\n"); },
         LoadOutcome::Shortened,
         {"a|t|r", "b||t"},
         "",
         "a;t;r\r\nb;;t\r\n"},
        {"LF-only lines",
         [](const TempFolder& f) { write(f, "a;t;r\nb;t;r\n"); },
         LoadOutcome::Complete,
         {"a|t|r\nb;t;r"},
         "",
         "a;t;r\nb;t;r\r\n"},
        {"a byte-order mark",
         [](const TempFolder& f) {
             // The byte-order mark is not stripped. It stays part of the first description and is
             // written back unchanged.
             write(f,
                   "\xEF\xBB\xBF"
                   "a;t;r\r\n");
         },
         LoadOutcome::Complete,
         {"\xEF\xBB\xBF"
          "a|t|r"},
         "",
         "\xEF\xBB\xBF"
         "a;t;r\r\n"},
        {"invalid UTF-8",
         [](const TempFolder& f) { write(f, "\xC3\x28;\xFF\xFE;\xED\xA0\x80\r\n"); },
         LoadOutcome::Complete,
         {"\xC3\x28|\xFF\xFE|\xED\xA0\x80"},
         "",
         "\xC3\x28;\xFF\xFE;\xED\xA0\x80\r\n"},
        {"a target and a referrer of 100 KB",
         [](const TempFolder& f) { write(f, "d;" + kHundredKilobytes + ";" + kHundredKilobytes); },
         LoadOutcome::Complete,
         {"d|" + kHundredKilobytes + "|" + kHundredKilobytes},
         "",
         "d;" + kHundredKilobytes + ";" + kHundredKilobytes + "\r\n"},
        {"a symbolic link to the file",
         [](const TempFolder& f) {
             // The link holds a relative name, which resolves in the link's own folder.
             writeFile(f.file("real.txt"), "a;t;r\r\n");
             ::symlink("real.txt", f.file("spoofs.txt").c_str());
         },
         LoadOutcome::Complete,
         {"a|t|r"},
         "",
         "a;t;r\r\n"},
        {"a dangling symbolic link",
         [](const TempFolder& f) { ::symlink("later.txt", f.file("spoofs.txt").c_str()); },
         LoadOutcome::Missing,
         {},
         "",
         ""},
        {"a loop of symbolic links",
         [](const TempFolder& f) { ::symlink("spoofs.txt", f.file("spoofs.txt").c_str()); },
         LoadOutcome::Incomplete,
         {},
         "Cannot create file spoofs.txt",
         ""},
        {"a FIFO (must not hang)",
         [](const TempFolder& f) { ::mkfifo(f.file("spoofs.txt").c_str(), 0644); },
         LoadOutcome::Incomplete,
         {},
         "Cannot create file spoofs.txt",
         ""},
    };
    for (const BadInput& c : cases) {
        TempFolder folder;
        c.make(folder);
        // Without this, load and save would resolve "spoofs.txt" against whatever folder the
        // previous case left.
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        QuilloRun run("spoofs.txt");
        EXPECT_EQ(run.outcome, c.outcome) << c.name;
        EXPECT_EQ(run.entries(), c.entries) << c.name;
        struct stat before;
        // lstat rather than stat, so a link's own mode and inode are recorded. A dangling link
        // counts as existing here.
        const bool existed = ::lstat("spoofs.txt", &before) == 0;
        EXPECT_EQ(run.save("spoofs.txt"), c.saveError) << c.name;
        struct stat after;
        if (!c.saveError.empty()) {
            // Refused: spoofs.txt is what it was, and nothing was left beside it.
            ASSERT_EQ(::lstat("spoofs.txt", &after), 0) << c.name;
            EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
            // The same inode shows the entry was neither replaced nor renamed over.
            EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
            // Nothing was left beside the file, such as a temporary file.
            EXPECT_EQ(namesIn("."), std::vector<std::string>{"spoofs.txt"}) << c.name;
        } else {
            EXPECT_EQ(readFile("spoofs.txt"), c.fileAfterSave) << c.name;
            // For the link cases the save must write through the link, not replace it with a plain
            // file.
            if (existed && S_ISLNK(before.st_mode)) {
                ASSERT_EQ(::lstat("spoofs.txt", &after), 0);
                EXPECT_TRUE(S_ISLNK(after.st_mode)) << c.name;
            }
        }
        // This leaves the case's folder before its TempFolder goes out of scope at the end of the
        // iteration.
        ASSERT_EQ(::chdir("/"), 0);
    }
}

// Two runs in one folder: both read the file, and the one closed last decides what it holds,
// whole.
TEST(BadInput, ASecondRunClosingAfterTheFirstLeavesItsOwnCatalogueWhole) {
    TempFolder folder;
    writeFile(folder.file("spoofs.txt"), "shared;t;r\r\n");
    QuilloRun first(folder.file("spoofs.txt"));
    QuilloRun second(folder.file("spoofs.txt"));
    // Each run appends only to its own catalogue, so neither sees the other's entry.
    first.catalogue.appendEntry("first", "t", "r");
    second.catalogue.appendEntry("second", "t", "r");
    EXPECT_EQ(first.save(folder.file("spoofs.txt")), "");
    EXPECT_EQ(readFile(folder.file("spoofs.txt")), "shared;t;r\r\nfirst;t;r\r\n");
    EXPECT_EQ(second.save(folder.file("spoofs.txt")), "");
    // The later save replaces the file with its own catalogue alone, so "first" is gone. Nothing
    // is merged at this level.
    EXPECT_EQ(readFile(folder.file("spoofs.txt")), "shared;t;r\r\nsecond;t;r\r\n");
}

}  // namespace
}  // namespace quillo::test
