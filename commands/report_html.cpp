#include "commands/report_html.h"

#include <QStringList>
#include <initializer_list>

#include "browse/hop_text.h"
#include "commands/check_summary.h"
#include "commands/check_verdict.h"

namespace quillo::commands {
namespace {

constexpr char kHead[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillo check</title>\n"
    "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
    "td,th{border:1px solid #999;padding:4px;vertical-align:top}"
    "td{max-width:24em;overflow-wrap:anywhere}tr.failed{background:#fdd}ol{margin:0;padding-"
    "left:1.2em}pre{white-space:pre-wrap;font-size:small}"
    "</style></head><body>\n<h1>Quillo check</h1>\n";

QString escaped(const QString& text) { return text.toHtmlEscaped(); }
QString escaped(const std::string& text) { return escaped(textOf(text)); }
QString escaped(const std::optional<std::string>& text) {
    return text ? escaped(*text) : QString();
}

// A whole element, around markup already made.
QString element(const char* tag, const QString& inner) {
    return QString("<%1>").arg(tag) + inner + QString("</%1>").arg(tag);
}
QString cell(const QString& inner) { return element("td", inner); }

// Each hop an item, its lines (see hopLines) one under the other.
QString hopsHtml(const std::vector<SpoofHop>& hops) {
    QString items;
    for (const SpoofHop& hop : hops) {
        QStringList lines;
        for (const std::string& line : hopLines(hop)) lines.append(escaped(line));
        items += element("li", lines.join("<br>"));
    }
    return element("ol", items);
}

QString thumbnail(const QString& file, const char* alt) {
    const QString name = escaped(file);
    return name.isEmpty() ? QString()
                          : "<a href=\"" + name + "\"><img src=\"" + name +
                                "\" width=\"256\" alt=\"" + alt + "\"></a>";
}

QString verdictCell(const CheckResult& result) {
    QString verdict = result.passed ? QString("passed") : "failed: " + escaped(result.failure);
    if (result.flaky()) verdict += " (flaky: " + escaped(flakyLoads(result)) + ")";
    return cell(verdict);
}

// With --compare: the difference's picture and what differs, or why the two were not compared.
QString comparisonCells(const CheckResult& result) {
    if (!result.comparison)
        return cell({}) + cell(result.notCompared.empty()
                                   ? QString()
                                   : "not compared: " + escaped(result.notCompared));
    const Comparison& comparison = *result.comparison;
    QString what = comparison.answers ? element("strong", "answers the referrer")
                                      : QString("the same without the referrer");
    if (!comparison.differences.empty()) {
        QString items;
        for (const std::string& line : comparison.differences)
            items += element("li", escaped(line));
        what += element("ul", items);
    }
    if (!comparison.textDiff.empty()) {
        QString lines;
        for (const std::string& line : comparison.textDiff) lines += escaped(line) + "\n";
        what += element("pre", lines);
    }
    return cell(thumbnail(result.diffScreenshot, "difference")) + cell(what);
}

QString landedCell(const CheckResult& result) {
    const SpoofRecord& record = result.spoof.record;
    QString landed = escaped(record.finalAddress);
    if (record.status) landed += " (" + QString::number(*record.status) + ")";
    if (record.timedOut) landed += " (timed out)";
    if (result.parameters) landed += "<br>Query: " + escaped(parametersInWords(*result.parameters));
    return cell(landed);
}

QString documentReferrerCell(const SpoofRecord& record) {
    QString documentReferrer = escaped(record.documentReferrer);
    if (record.referrerMatches == false)
        documentReferrer += " " + element("strong", "differs from the header");
    return cell(documentReferrer);
}

QString rowHtml(const CheckResult& result, bool compared) {
    const CheckEntry& entry = result.entry;
    const SpoofRecord& record = result.spoof.record;
    const bool sent = entry.refusal.empty();
    QString cells =
        verdictCell(result) + cell(result.screenshotError.empty()
                                       ? thumbnail(result.spoof.screenshot, "screenshot")
                                       : "no picture: " + escaped(result.screenshotError));
    if (compared)
        cells += cell(thumbnail(result.control ? result.control->screenshot : QString(),
                                "without the referrer")) +
                 comparisonCells(result);
    cells += cell(escaped(entry.description)) + cell(escaped(entry.target)) +
             cell(sent ? escaped(entry.referrer) : QString()) + cell(hopsHtml(record.hops)) +
             landedCell(result) + documentReferrerCell(record) + cell(escaped(record.title)) +
             cell(sent ? escaped(record.error) : escaped(entry.refusal));
    return "<tr class=\"" + QString(result.passed ? "passed" : "failed") + "\">" + cells +
           "</tr>\n";
}

QString headerCells(std::initializer_list<const char*> names) {
    QString cells;
    for (const char* name : names) cells += element("th", name);
    return cells;
}

QString headerRow(bool compared) {
    return element("tr", headerCells({"Result", "With the referrer"}) +
                             (compared ? headerCells({"Without", "Difference", "Comparison"})
                                       : QString()) +
                             headerCells({"Description", "Target", "Referrer sent", "Requests",
                                          "Landed on", "document.referrer", "Title", "Error"})) +
           "\n";
}

QString summaryParagraph(const CheckCounts& counts) {
    QString summary = QString::number(counts.entries) +
                      " entries: " + QString::number(counts.passed) + " passed, " +
                      QString::number(counts.failed) + " failed, " + QString::number(counts.flaky) +
                      " flaky";
    if (counts.compared > 0)
        summary += ", " + QString::number(counts.answering) + " answer the referrer";
    return "<p class=\"summary\">" + summary + ".</p>\n";
}

}  // namespace

QByteArray reportHtml(const std::vector<CheckResult>& results) {
    const CheckCounts counts = countResults(results);
    const bool compared = counts.compared > 0;
    QString html = kHead + summaryParagraph(counts);
    if (compared)
        html += element("p",
                        "Each entry was loaded with its referrer and again as an address typed, "
                        "without one. Compared: " +
                            escaped(comparisonTolerance()) + ".") +
                "\n";
    QString rows = "\n" + headerRow(compared);
    // Failed entries first, each group in file order.
    for (const bool passed : {false, true})
        for (const CheckResult& result : results)
            if (result.passed == passed) rows += rowHtml(result, compared);
    return (html + element("table", rows) + "\n</body></html>\n").toUtf8();
}

}  // namespace quillo::commands
