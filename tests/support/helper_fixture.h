#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_tls_server.h"
#include "tests/support/programs_under_test.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_display.h"

namespace quillo::test {

// How long a test waits for what a started helper does (WebKit starts in a second or two; a
// loaded machine gets far more). Only an upper bound: no test measures speed.
constexpr auto kHelperWait = std::chrono::seconds(60);

// A test that starts the browser helper. It gets an Xvfb display of its own (exported as
// DISPLAY), so that its helper's name on the process's private session bus is its own and it
// never meets another test's running helper, and a fresh, empty XDG_RUNTIME_DIR of its own
// (mode 0700). In TearDown every helper it started is ended (SIGTERM, then SIGKILL after a
// bounded wait), then whatever those helpers left behind, then the display, and the runtime
// folder is removed.
class HelperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens `target` with the Referer value `referrer` through SpoofLauncher, as Quillo does,
    // and runs the event loop until the outcome is back; returns the helper's pid, or raises
    // QuilloError with the user's message.
    pid_t spoof(const std::string& target, const std::string& referrer);
    pid_t spoofWith(const std::string& helperPath, const std::string& target,
                    const std::string& referrer);

    // Starts a helper ahead of need through SpoofLauncher, as choosing an entry does, and waits
    // until a helper owns the name; returns its pid, which is ended with the test.
    pid_t prestart();

    // Makes the helpers this test starts trust the loopback test certificate of `identity`
    // (the tests' helper alone reads QUILLO_TEST_LOOPBACK_CERTIFICATE); undone in TearDown.
    void trustLoopbackCertificate(const LoopbackIdentity& identity);

    // The helper's bus name for the test's display, and the pid of its owner (-1: none).
    std::string helperName() const;
    pid_t nameOwner() const;

    std::unique_ptr<XvfbDisplay> display_;
    std::string runtime_;
    std::vector<pid_t> helpers_;
};

// A helper test with a folder of its own, where quillo check runs: its spoof file, its lists and
// its reports.
class CheckFolderTest : public HelperTest {
protected:
    void SetUp() override;
    // Writes `text` into the folder as `name`, byte for byte.
    void writeSpoofFile(const std::string& text, const char* name = "spoofs.txt") const;

    QTemporaryDir folder_;
};

// A helper test that also looks at the display and acts on it, as its user would.
class HelperOnScreenTest : public HelperTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<XSession> x_;
};

// The heads whose request target is `target` (path and query).
std::vector<std::string> headsFor(const std::vector<std::string>& heads, const std::string& target);

// Waits until a request for `target` has come to `server`, expects it to be the only one,
// and returns its head (empty when none came).
std::string onlyHeadFor(const LoopbackHttpServer& server, const std::string& target);

// The helper's web processes (each in its sandbox, below the helper).
std::vector<pid_t> webProcessesOf(pid_t helper);
// The started web views a running helper keeps ready for the next spoofs, each with a web
// process of its own.
constexpr size_t kSpareViews = 2;

// Runs the helper as Quillo starts it, and returns its exit status: -1 when it had not ended in
// time (it is killed then).
int runHelperUntilItEnds(const std::vector<std::string>& arguments = {});

// The header exactly as the Spoof command builds it from a referrer.
std::string spoofReferrer(const std::string& referrer);

// Calls OpenSpoof on the test's helper name with the bytes given, as any client of the bus
// could; returns the error's text, empty when the call was answered with a pid.
std::string callOpenSpoof(const std::string& target, const std::string& referrer);

}  // namespace quillo::test
