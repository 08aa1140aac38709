/*
 * Runs the quillo program as a child process for tests and inspects what it left behind. runQuillo
 * starts the program with the given environment and folder. It polls for the end through
 * waitUntil, calls the test's callback between polls, and then collects the exit status and
 * output. reportEntries reads the report.json such a run writes. runningBelow counts live
 * descendant processes by name prefix. bareMachine builds an environment with no display and no
 * session bus.
 */
#include "tests/support/quillo_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <chrono>

#include "tests/support/child_processes.h"
#include "tests/support/helper_fixture.h"
#include "tests/support/wait_until.h"

namespace quillo::test {
namespace {

// Three minutes bounds one run. Each poll blocks up to 50 ms in waitForFinished, so whileRunning
// is called about every 50 ms plus waitUntil's own pause.
constexpr auto kRunWait = std::chrono::minutes(3);
constexpr int kPollMs = 50;

}  // namespace

QuilloRun runQuillo(const QStringList& arguments, const QString& folder,
                    const QProcessEnvironment& environment, const QString& program,
                    const std::function<void()>& whileRunning) {
    QProcess quillo;
    quillo.setProcessEnvironment(environment);
    if (!folder.isEmpty()) quillo.setWorkingDirectory(folder);
    quillo.start(program, arguments);
    QuilloRun run;
    const bool ended = waitUntil(
        [&] {
            if (whileRunning) whileRunning();
            return quillo.waitForFinished(kPollMs);
        },
        kRunWait);
    // On timeout the child is killed and reaped, and the default run (exitStatus -1, empty output)
    // is returned, so no stray process outlives the test.
    if (!ended) {
        quillo.kill();
        quillo.waitForFinished();
        return run;
    }
    // A crash or a signal also gives -1. Output is read only after the end, from what the process
    // buffered.
    run.exitStatus = quillo.exitStatus() == QProcess::NormalExit ? quillo.exitCode() : -1;
    run.out = quillo.readAllStandardOutput().toStdString();
    run.err = quillo.readAllStandardError().toStdString();
    return run;
}

std::map<std::string, QJsonObject> reportEntries(const QString& reportFolder) {
    QFile file(reportFolder + "/report.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << reportFolder.toStdString();
    std::map<std::string, QJsonObject> byDescription;
    // Entries that share a description overwrite each other, and the last one is kept. A missing
    // or unparsable file gives an empty map, with a failed expectation when it cannot be opened.
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
        byDescription[entry["description"].toString().toStdString()] = entry.toObject();
    return byDescription;
}

int runningHelpers() { return runningBelow("quillo-browser"); }

int runningBelow(const std::string& name) {
    int count = 0;
    for (pid_t pid : descendantsOf(::getpid()))
        if (processName(pid).rfind(name, 0) == 0 && isRunning(pid)) ++count;
    return count;
}

QProcessEnvironment bareMachine() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(name);
    return environment;
}

}  // namespace quillo::test
