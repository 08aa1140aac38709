/*
 * Starts quillo with QProcess, waits up to three minutes for it, and returns its exit status and
 * its captured stdout and stderr. A run that overruns is killed, reaped and returned with its
 * fields as a fresh QuilloRun has them. runningHelpers counts live processes below the test
 * process whose names begin "quillo-browser".
 */
#include "tests/commands/quillo_run.h"

#include <unistd.h>

#include <QProcess>
#include <chrono>

#include "tests/browse/helper_fixture.h"
#include "tests/support/child_processes.h"

namespace quillo::test {
namespace {

constexpr auto kRunWait = std::chrono::minutes(3);

}  // namespace

QuilloRun runQuillo(const QStringList& arguments, const QString& folder,
                    const QProcessEnvironment& environment, const QString& program) {
    QProcess quillo;
    quillo.setProcessEnvironment(environment);
    if (!folder.isEmpty()) quillo.setWorkingDirectory(folder);
    quillo.start(program, arguments);
    QuilloRun run;
    if (!quillo.waitForFinished(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kRunWait).count()))) {
        quillo.kill();
        quillo.waitForFinished();
        return run;
    }
    // A crash gives -1 in place of an exit code.
    run.exitStatus = quillo.exitStatus() == QProcess::NormalExit ? quillo.exitCode() : -1;
    run.out = quillo.readAllStandardOutput().toStdString();
    run.err = quillo.readAllStandardError().toStdString();
    return run;
}

int runningHelpers() {
    int helpers = 0;
    for (pid_t pid : descendantsOf(::getpid()))
        if (processName(pid).rfind("quillo-browser", 0) == 0 && isRunning(pid)) ++helpers;
    return helpers;
}

}  // namespace quillo::test
