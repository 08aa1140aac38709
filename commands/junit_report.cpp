#include "commands/junit_report.h"

#include <fcntl.h>

#include <QXmlStreamWriter>
#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/file_replace.h"
#include "browse/hop_text.h"
#include "commands/check_summary.h"
#include "commands/check_verdict.h"

namespace quillo::commands {
namespace {

QString secondsOf(double seconds) { return QString::number(seconds, 'f', 3); }

// A text of the record as XML can hold it: XML has no C0 control character but tab, line feed
// and carriage return, and neither U+FFFE nor U+FFFF. QXmlStreamWriter would drop such a
// character and mark itself failed; each is shown as U+FFFD instead, as a byte that is not
// UTF-8 is.
QString xmlText(const std::string& bytes) {
    QString text = textOf(bytes);
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE ||
            code == 0xFFFF)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QString requestsOf(const CheckResult& result) {
    QString text;
    const SpoofRecord& record = result.spoof.record;
    for (const SpoofHop& hop : record.hops) {
        const std::vector<std::string> lines = hopLines(hop);
        text += xmlText(lines.front()) + "\n";
        for (size_t i = 1; i < lines.size(); ++i) text += "  " + xmlText(lines[i]) + "\n";
    }
    if (record.finalAddress) text += "Landed on: " + xmlText(*record.finalAddress) + "\n";
    if (result.parameters)
        text += "Query: " + xmlText(parametersInWords(*result.parameters)) + "\n";
    if (result.flaky()) text += "Flaky: " + xmlText(flakyLoads(result)) + "\n";
    if (result.comparison) {
        text += result.comparison->answers ? "Answers the referrer:\n"
                                           : "The same without the referrer.\n";
        for (const std::string& line : result.comparison->differences)
            text += "  " + xmlText(line) + "\n";
    }
    return text;
}

}  // namespace

QByteArray junitXml(const std::vector<CheckResult>& results) {
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    double total = 0;
    for (const CheckResult& one : results) total += one.seconds;
    const CheckCounts counts = countResults(results);
    out.writeStartElement("testsuites");
    out.writeStartElement("testsuite");
    out.writeAttribute("name", "quillo check");
    out.writeAttribute("tests", QString::number(counts.entries));
    out.writeAttribute("failures", QString::number(counts.failed));
    out.writeAttribute("errors", "0");
    out.writeAttribute("skipped", "0");
    out.writeAttribute("time", secondsOf(total));
    for (const CheckResult& one : results) {
        out.writeStartElement("testcase");
        out.writeAttribute("name", xmlText(one.entry.description));
        out.writeAttribute("classname", "quillo check");
        out.writeAttribute("time", secondsOf(one.seconds));
        if (!one.passed) {
            out.writeStartElement("failure");
            out.writeAttribute("message", xmlText(one.failure));
            out.writeAttribute("type", "failed");
            out.writeCharacters(xmlText(one.entry.target));
            out.writeEndElement();
        }
        out.writeTextElement("system-out", requestsOf(one));
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndDocument();
    return out.hasError() ? QByteArray() : xml;
}

QString writeWholeFile(const std::string& path, const QByteArray& bytes) {
    // A report for other tools to read: a new file of the user's, with the mode the umask gives.
    constexpr mode_t kNewFileMode = 0666;
    Fd folder(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<ReplaceFailure> failure =
        folder.ok()
            ? replaceFile(folder.get(), nameOf(path),
                          {bytes.constData(), static_cast<size_t>(bytes.size())}, kNewFileMode)
            : ReplaceFailure{ReplaceFailure::Step::Creating, errno};
    if (!failure) return {};
    const char* step =
        failure->step == ReplaceFailure::Step::Creating ? "creating it" : "writing it";
    return QString::fromStdString("cannot write " + path + " (" + step + ": " +
                                  std::strerror(failure->error) + ")");
}

}  // namespace quillo::commands
