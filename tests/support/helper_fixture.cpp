/*
 * Provides fixtures for tests that run the browser helper. SetUpTestSuite makes this process a
 * subreaper and starts the shared session bus. Each test then gets a private runtime folder and an
 * Xvfb display, and every helper pid it starts is recorded in helpers_. TearDown ends those
 * helpers, then any other child except the display and the bus, then drops the display and removes
 * the folder. The free functions inspect request heads, process trees and bus replies.
 */
#include "tests/support/helper_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "base/quillo_error.h"
#include "browse/helper_bus.h"
#include "browse/spoof_launcher.h"
#include "browse/spoof_target.h"
#include "browser_proxy.h"  // made from org.quillo.Browser1.xml
#include "tests/support/child_processes.h"
#include "tests/support/http_head.h"
#include "tests/support/session_bus.h"
#include "tests/support/wait_until.h"

namespace quillo::test {

namespace {

constexpr char kTestCertificateVariable[] = "QUILLO_TEST_LOOPBACK_CERTIFICATE";

}  // namespace

void HelperTest::SetUpTestSuite() {
    adoptOrphans();
    sharedSessionBus();
}

void HelperTest::SetUp() {
    char runtime[] = "/tmp/quillo-runtime-XXXXXX";  // mkdtemp makes it 0700
    if (!::mkdtemp(runtime)) throw std::runtime_error("mkdtemp failed");
    // The path is stored for TearDown and trustLoopbackCertificate. Setting XDG_RUNTIME_DIR here
    // means every helper started afterwards inherits this private folder.
    runtime_ = runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    display_ = std::make_unique<XvfbDisplay>();
    display_->exportToEnvironment();
}

void HelperTest::TearDown() {
    ::unsetenv(kTestCertificateVariable);
    // Helpers are ended first, so whatever they leave behind has been adopted by this subreaper
    // before the sweep. The display and the shared bus are spared: the display is reset next, and
    // the bus serves later tests.
    for (pid_t helper : helpers_) endChild(helper);
    endChildrenExcept({display_ ? display_->pid() : -1, sharedSessionBus().pid()});
    display_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

void HelperTest::trustLoopbackCertificate(const LoopbackIdentity& identity) {
    const std::string file = runtime_ + "/loopback-certificate.pem";
    // The file lives in the runtime folder, so TearDown's removal of that folder deletes it too.
    std::ofstream(file) << identity.certificatePem;
    ::setenv(kTestCertificateVariable, file.c_str(), 1);
}

void HelperOnScreenTest::SetUp() {
    HelperTest::SetUp();
    // The X session attaches to the display made by the base SetUp, so it is created after that
    // display and dropped before it.
    x_ = std::make_unique<XSession>(display_->name());
}

void HelperOnScreenTest::TearDown() {
    x_.reset();
    HelperTest::TearDown();
}

pid_t HelperTest::prestart() {
    SpoofLauncher launcher(kBrowserPath, kHelperWait);
    launcher.prestart();
    pid_t pid = -1;
    // The predicate stores each owner it sees, so pid holds the last lookup's result, which is -1
    // when no owner appeared within kHelperWait.
    waitUntil([&] { return (pid = nameOwner()) > 0; }, kHelperWait, runQtEvents);
    // Each pid is recorded only once, so TearDown ends each helper once even when prestart finds
    // one that is already running.
    if (pid > 0 && std::find(helpers_.begin(), helpers_.end(), pid) == helpers_.end())
        helpers_.push_back(pid);
    return pid;
}

std::string HelperTest::helperName() const {
    // The bus name is derived from the display the test exported, so without a display there is no
    // name to look up.
    const std::optional<HelperDisplay> display = helperDisplay();
    if (!display) throw std::runtime_error("no display for the test");
    return helperBusName(*display);
}

pid_t HelperTest::nameOwner() const {
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(helperName()));
    // An invalid reply, such as one for a name that nobody owns, becomes -1.
    return pid.isValid() ? static_cast<pid_t>(pid.value()) : -1;
}

pid_t HelperTest::spoof(const std::string& target, const std::string& referrer) {
    return spoofWith(kBrowserPath, target, referrer);
}

pid_t HelperTest::spoofWith(const std::string& helperPath, const std::string& target,
                            const std::string& referrer) {
    SpoofLauncher launcher(helperPath, kHelperWait);
    qint64 pid = -1;
    QString error;
    // The callback is the only place pid and error are set, so finishUnderWay must come before the
    // checks that read them.
    launcher.open(target, referrer, [&](qint64 helper, const QString& why) {
        pid = helper;
        error = why;
    });
    launcher.finishUnderWay();
    // When an error comes back, it is thrown and the pid is not recorded.
    if (!error.isEmpty()) throw QuilloError(error.toStdString());
    if (std::find(helpers_.begin(), helpers_.end(), pid) == helpers_.end())
        helpers_.push_back(static_cast<pid_t>(pid));
    return static_cast<pid_t>(pid);
}

std::vector<std::string> headsFor(const std::vector<std::string>& heads,
                                  const std::string& target) {
    std::vector<std::string> matching;
    for (const std::string& head : heads)
        if (requestTarget(head) == target) matching.push_back(head);
    return matching;
}

std::string onlyHeadFor(const LoopbackHttpServer& server, const std::string& target) {
    waitUntil([&] { return !headsFor(server.heads(), target).empty(); }, kHelperWait);
    const std::vector<std::string> heads = headsFor(server.heads(), target);
    // This first waits for at least one matching head and then counts them. A second request for
    // the same target fails the expectation, but the first head is still returned.
    EXPECT_EQ(heads.size(), 1u) << target;
    return heads.empty() ? std::string() : heads.front();
}

std::vector<pid_t> webProcessesOf(pid_t helper) {
    std::vector<pid_t> found;
    for (pid_t pid : descendantsOf(helper))
        if (processName(pid) == "WebKitWebProces") found.push_back(pid);  // comm holds 15 bytes
    return found;
}

int runHelperUntilItEnds(const std::vector<std::string>& arguments) {
    // The strings in words must outlive argv, because argv's pointers point into their buffers.
    std::vector<std::string> words{"quillo-browser"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(kBrowserPath, argv.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    const int exitStatus = waitForExit(pid, kHelperWait);
    // A helper still running after kHelperWait is ended so it does not outlive the test, and -1 is
    // still returned.
    if (exitStatus < 0) endChild(pid);
    return exitStatus;
}

void CheckFolderTest::SetUp() {
    HelperTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
}

void CheckFolderTest::writeSpoofFile(const std::string& text, const char* name) const {
    std::ofstream(folder_.filePath(name).toStdString(), std::ios::binary) << text;
}

std::string spoofReferrer(const std::string& referrer) {
    // Only the referrer field of the built request is read, so the target is left empty.
    return spoofRequestFor("", referrer).referrer;
}

std::string callOpenSpoof(const std::string& target, const std::string& referrer) {
    const std::optional<HelperDisplay> display = helperDisplay();
    OrgQuilloBrowser1Interface helper(
        QString::fromStdString(display ? helperBusName(*display) : ""), kHelperObjectPath,
        QDBusConnection::sessionBus());
    // setTimeout takes milliseconds, so the 60 seconds of kHelperWait become 60000.
    helper.setTimeout(static_cast<int>(kHelperWait.count() * 1000));
    QDBusPendingReply<uint> reply =
        helper.OpenSpoof(QByteArray::fromStdString(target), QByteArray::fromStdString(referrer));
    // This blocks until the reply or the timeout arrives; an empty result then means a pid came
    // back.
    reply.waitForFinished();
    return reply.isError() ? reply.error().message().toStdString() : "";
}

}  // namespace quillo::test
