#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

#include "tests/support/programs_under_test.h"

namespace quillo::test {

// What one run of the quillo program did.
struct QuilloRun {
    int exitStatus = -1;  // -1 when it had not ended within the wait (it is killed then)
    std::string out;
    std::string err;
};

// Runs the quillo built beside these tests (or `program`) with `arguments`, in `folder` (the
// test's when empty) and `environment`, and waits for its end (a generous bound: the machine
// may be slow), calling `whileRunning` every few milliseconds until then.
QuilloRun runQuillo(
    const QStringList& arguments, const QString& folder = {},
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    const QString& program = kQuilloPath, const std::function<void()>& whileRunning = nullptr);

// The entries of the report.json in `reportFolder`, by description.
std::map<std::string, QJsonObject> reportEntries(const QString& reportFolder);

// How many running processes below this one are browser helpers (by their process name).
int runningHelpers();

// How many running processes below this one have a name that starts with `name` ("Xvfb").
int runningBelow(const std::string& name);

// This process's environment without a display or a session bus, as a CI container's.
QProcessEnvironment bareMachine();

}  // namespace quillo::test
