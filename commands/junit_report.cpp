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

// A <testcase> named `name`, with what `inside` writes into it, as the file holds it; empty
// when the XML writer failed.
template <typename Inside>
QByteArray testCase(const QString& name, double seconds, Inside inside) {
    // Written inside two elements, so that it is indented as the file holds it, and cut out.
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartElement("testsuites");
    out.writeStartElement("testsuite");
    out.writeStartElement("testcase");
    out.writeAttribute("name", name);
    out.writeAttribute("classname", "quillo check");
    out.writeAttribute("time", secondsOf(seconds));
    inside(out);
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndElement();
    if (out.hasError()) return {};
    // Markup in the texts is escaped: the first "<testcase" and the last "</testcase>" are its.
    constexpr char kEnd[] = "</testcase>";
    const qsizetype start = xml.indexOf("<testcase");
    const qsizetype end = xml.lastIndexOf(kEnd);
    return "        " + xml.sliced(start, end + qsizetype(sizeof kEnd - 1) - start) + "\n";
}

}  // namespace

QByteArray junitCase(const CheckResult& result) {
    return testCase(xmlText(result.entry.description), result.seconds,
                    [&result](QXmlStreamWriter& out) {
                        if (!result.passed) {
                            out.writeStartElement("failure");
                            out.writeAttribute("message", xmlText(result.failure));
                            out.writeAttribute("type", "failed");
                            out.writeCharacters(xmlText(result.entry.target));
                            out.writeEndElement();
                        }
                        out.writeTextElement("system-out", requestsOf(result));
                    });
}

QByteArray junitMissing(const ReportScope& scope) {
    QByteArray cases;
    for (const ListPart& part : scope.missing) {
        const QString shard = QString("shard %1 of %2").arg(part.shard).arg(scope.shards);
        cases += testCase(shard, 0, [&](QXmlStreamWriter& out) {
            out.writeStartElement("failure");
            out.writeAttribute("message", "not checked: no report of " + shard + " was given");
            out.writeAttribute("type", "missing");
            out.writeCharacters(QString::fromStdString(partInWords(part)));
            out.writeEndElement();
        });
    }
    return cases;
}

QByteArray junitStart(const CheckCounts& counts, double seconds) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n    <testsuite name=\"quillo "
           "check\" tests=\"" +
           QByteArray::number(qulonglong(counts.entries + counts.partsMissing)) +
           "\" failures=\"" + QByteArray::number(qulonglong(counts.failed + counts.partsMissing)) +
           "\" errors=\"0\" skipped=\"0\" time=\"" + secondsOf(seconds).toUtf8() + "\">\n";
}

QByteArray junitEnd() { return "    </testsuite>\n</testsuites>\n"; }

QByteArray junitXml(const std::vector<CheckResult>& results) {
    return junitXml(results, ReportScope::whole(results.size()));
}

QByteArray junitXml(const std::vector<CheckResult>& results, const ReportScope& scope) {
    double total = 0;
    for (const CheckResult& one : results) total += one.seconds;
    QByteArray xml = junitStart(countResults(results, scope), total);
    for (const CheckResult& one : results) {
        const QByteArray testCase = junitCase(one);
        if (testCase.isEmpty()) return {};
        xml += testCase;
    }
    return xml + junitMissing(scope) + junitEnd();
}

QString writeWholeFile(const std::string& path, const QByteArray& bytes) {
    return writeWholeFileInPieces(path, [&bytes](const PutBytes& put) {
        return put({bytes.constData(), static_cast<size_t>(bytes.size())});
    });
}

QString writeWholeFileInPieces(const std::string& path,
                               const std::function<bool(const PutBytes&)>& write) {
    // A report for other tools to read: a new file of the user's, with the mode the umask gives.
    constexpr mode_t kNewFileMode = 0666;
    Fd folder(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<ReplaceFailure> failure =
        folder.ok() ? replaceFileInPieces(folder.get(), nameOf(path), write, kNewFileMode)
                    : ReplaceFailure{ReplaceFailure::Step::Creating, errno};
    if (!failure) return {};
    const char* step =
        failure->step == ReplaceFailure::Step::Creating ? "creating it" : "writing it";
    return QString::fromStdString("cannot write " + path + " (" + step + ": " +
                                  std::strerror(failure->error) + ")");
}

}  // namespace quillo::commands
