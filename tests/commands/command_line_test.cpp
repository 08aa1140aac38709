// The words quillo takes on its command line: anything it does not know is refused with the
// usage, before any window opens (so spoofs.txt is not read).

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "tests/support/helper_fixture.h"
#include "tests/support/quillo_run.h"

namespace quillo::test {
namespace {

using CommandLine = HelperTest;

TEST_F(CommandLine, AWordQuilloDoesNotKnowIsRefusedWithTheUsage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::ofstream(folder.filePath("spoofs.txt").toStdString()) << "one;http://a.example/;\r\n";
    const struct {
        QStringList words;
        std::string refused;
    } cases[] = {
        {{"x"}, "x"},
        {{"--version", "x"}, "x"},
        {{"--help", "--version"}, "--version"},
        {{"-h", "x"}, "x"},
        // Left over once Qt has taken the options it knows.
        {{"-platform", "offscreen", "--nonsense"}, "--nonsense"},
        // A command's name mistyped names the command.
        {{"opne", "http://a.example/"}, "opne; did you mean quillo open?"},
        {{"CHEK"}, "CHEK; did you mean quillo check?"},
    };
    for (const auto& c : cases) {
        const std::string words = c.words.join(' ').toStdString();
        // A main window would stay open, and the run would not end.
        const QuilloRun run = runQuillo(c.words, folder.path());
        EXPECT_EQ(run.exitStatus, 2) << words;
        EXPECT_EQ(run.out, "") << words;
        EXPECT_NE(run.err.find("quillo: unexpected argument " + c.refused + "\nUsage: quillo"),
                  std::string::npos)
            << words << ": " << run.err;
    }
    EXPECT_EQ(runQuillo({"--version"}, folder.path()).exitStatus, 0);
}

}  // namespace
}  // namespace quillo::test
