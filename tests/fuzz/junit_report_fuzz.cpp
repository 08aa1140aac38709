// Any results of a check (every text the input's): the JUnit file is made, and is well-formed
// XML with one <testcase> per entry and a <failure> for each that failed; the name and the
// message attributes read back as the description and the reason, no character dropped (those
// that XML cannot hold read back as U+FFFD).
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>

#include "commands/junit_report.h"
#include "tests/fuzz/check_results_input.h"

using namespace quillo::commands;

namespace {

// `read` is `text` with none of its characters dropped, each the same or U+FFFD.
bool readsBackAs(const QStringView read, const std::string& bytes) {
    const QString text = textOf(bytes);
    if (read.size() != text.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (read[i] != text[i] && read[i] != QChar::ReplacementCharacter) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<CheckResult> results =
        quillo::fuzz::CheckResultsInput(quillo::fuzz::FuzzInput(data, size), false).results();
    const QByteArray xml = junitXml(results);
    if (xml.isEmpty()) std::abort();
    QXmlStreamReader reader(xml);
    size_t testcases = 0, failures = 0;
    const CheckResult* current = nullptr;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() == u"testcase") {
            if (testcases == results.size()) std::abort();
            current = &results[testcases++];
            if (!readsBackAs(reader.attributes().value("name"), current->entry.description))
                std::abort();
        } else if (reader.name() == u"failure") {
            if (!current || current->passed ||
                !readsBackAs(reader.attributes().value("message"), current->failure))
                std::abort();
            ++failures;
        }
    }
    size_t failed = 0;
    for (const CheckResult& result : results) failed += !result.passed;
    if (reader.hasError() || testcases != results.size() || failures != failed) std::abort();
    return 0;
}
