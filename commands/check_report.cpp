#include "commands/check_report.h"

#include "commands/check_summary.h"
#include "commands/report_json.h"

namespace quillo::commands {
namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }
QString escaped(const std::string& text) { return escaped(textOf(text)); }
QString escaped(const std::optional<std::string>& text) {
    return text ? escaped(*text) : QString();
}

QString hopsHtml(const std::vector<SpoofHop>& hops) {
    QString list = "<ol>";
    for (const SpoofHop& hop : hops) {
        list += "<li>" + escaped(hop.method) + " " + escaped(hop.address);
        if (hop.status) list += " &rarr; " + QString::number(*hop.status);
        list += "<br>Referer: " + (hop.referer ? "<code>" + escaped(*hop.referer) + "</code>"
                                               : QString("(none sent)"));
        if (hop.fetchSite) list += "<br>Sec-Fetch-Site: " + escaped(*hop.fetchSite);
        if (hop.referrerPolicy) list += "<br>Referrer-Policy: " + escaped(*hop.referrerPolicy);
        list += "</li>";
    }
    return list + "</ol>";
}

QString thumbnail(const QString& file, const char* alt) {
    const QString name = escaped(file);
    return name.isEmpty() ? QString()
                          : "<a href=\"" + name + "\"><img src=\"" + name +
                                "\" width=\"256\" alt=\"" + alt + "\"></a>";
}

// With a comparison: the control's and the difference's pictures, and what differs.
QString comparisonHtml(const CheckResult& checked) {
    if (!checked.comparison)
        return "</td><td></td><td>" + (checked.notCompared.empty()
                                           ? QString()
                                           : "not compared: " + escaped(checked.notCompared));
    const Comparison& comparison = *checked.comparison;
    QString what = comparison.answers ? "<strong>answers the referrer</strong>"
                                      : QString("the same without the referrer");
    if (!comparison.differences.empty()) {
        what += "<ul>";
        for (const std::string& line : comparison.differences)
            what += "<li>" + escaped(line) + "</li>";
        what += "</ul>";
    }
    if (!comparison.textDiff.empty()) {
        what += "<pre>";
        for (const std::string& line : comparison.textDiff) what += escaped(line) + "\n";
        what += "</pre>";
    }
    return "</td><td>" + thumbnail(checked.diffScreenshot, "difference") + "</td><td>" + what;
}

QString rowHtml(const CheckResult& checked, bool compared) {
    const CheckEntry& entry = checked.entry;
    const SpoofRecord& record = checked.record;
    QString landed = escaped(record.finalAddress);
    if (record.status) landed += " (" + QString::number(*record.status) + ")";
    if (record.timedOut) landed += " (timed out)";
    QString documentReferrer = escaped(record.documentReferrer);
    if (record.referrerMatches == false)
        documentReferrer += " <strong>differs from the header</strong>";
    QString verdict = checked.passed ? QString("passed") : "failed: " + escaped(checked.failure);
    if (checked.flaky)
        verdict += " (flaky: passed on load " + QString::number(checked.attempts) + ")";
    return "<tr class=\"" + QString(checked.passed ? "passed" : "failed") + "\"><td>" + verdict +
           "</td><td>" + thumbnail(checked.screenshot, "screenshot") +
           (compared ? "</td><td>" + thumbnail(checked.controlScreenshot, "without the referrer") +
                           comparisonHtml(checked)
                     : QString()) +
           "</td><td>" + escaped(entry.description) + "</td><td>" + escaped(entry.target) +
           "</td><td>" + (entry.refusal.empty() ? escaped(entry.referrer) : QString()) +
           "</td><td>" + hopsHtml(record.hops) + "</td><td>" + landed + "</td><td>" +
           documentReferrer + "</td><td>" + escaped(record.title) + "</td><td>" +
           (entry.refusal.empty() ? escaped(record.error) : escaped(entry.refusal)) +
           "</td></tr>\n";
}

QString writeFile(const ReportFolder& folder, const QString& name, const QByteArray& bytes) {
    return QString::fromStdString(
        folder.write(name.toStdString(), {bytes.constData(), static_cast<size_t>(bytes.size())}));
}

}  // namespace

QString screenshotName(size_t index, size_t count, const char* suffix) {
    const int digits = std::max(3, static_cast<int>(QString::number(count).size()));
    return QString("entry-%1%2.png").arg(index + 1, digits, 10, QChar('0')).arg(suffix);
}

QByteArray reportHtml(const std::vector<CheckResult>& checked) {
    const CheckCounts counts = countResults(checked);
    const bool compared = counts.compared > 0;
    QString summary = QString::number(counts.passed) + " passed, " +
                      QString::number(counts.failed) + " failed, " + QString::number(counts.flaky) +
                      " flaky";
    if (compared) summary += ", " + QString::number(counts.answering) + " answer the referrer";
    QString html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillo check</title>\n"
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
        "td,th{border:1px solid #999;padding:4px;vertical-align:top}"
        "td{max-width:24em;overflow-wrap:anywhere}tr.failed{background:#fdd}ol{margin:0;padding-"
        "left:1.2em}pre{white-space:pre-wrap;font-size:small}"
        "</style></head><body>\n<h1>Quillo check</h1>\n<p class=\"summary\">" +
        QString::number(checked.size()) + " entries: " + summary + ".</p>\n";
    if (compared)
        html +=
            "<p>Each entry was loaded with its referrer and again as an address typed, "
            "without one. Compared: " +
            escaped(comparisonTolerance()) + ".</p>\n";
    html += "<table>\n<tr><th>Result</th><th>With the referrer</th>" +
            QString(compared ? "<th>Without</th><th>Difference</th><th>Comparison</th>" : "") +
            "<th>Description</th><th>Target</th><th>Referrer sent</th><th>Requests</th>"
            "<th>Landed on</th><th>document.referrer</th><th>Title</th><th>Error</th></tr>\n";
    // Failed entries first, each group in file order.
    for (const bool passed : {false, true})
        for (const CheckResult& one : checked)
            if (one.passed == passed) html += rowHtml(one, compared);
    html += "</table>\n</body></html>\n";
    return html.toUtf8();
}

QString writeScreenshots(const ReportFolder& folder, CheckResult& checked, size_t index,
                         size_t count) {
    struct Picture {
        QByteArray& png;
        QString& name;
        const char* suffix;
    };
    QByteArray noDiff;
    Picture pictures[] = {
        {checked.png, checked.screenshot, ""},
        {checked.controlPng, checked.controlScreenshot, "-control"},
        {checked.comparison ? checked.comparison->diffPng : noDiff, checked.diffScreenshot,
         "-diff"},
    };
    QString error;
    for (Picture& picture : pictures) {
        if (picture.png.isEmpty()) continue;
        const QString name = screenshotName(index, count, picture.suffix);
        if (error.isEmpty()) error = writeFile(folder, name, picture.png);
        if (error.isEmpty()) picture.name = name;
        picture.png = QByteArray();
    }
    return error;
}

QString writeCheckReport(const ReportFolder& folder, const std::vector<CheckResult>& checked) {
    if (QString error = writeFile(folder, "report.json", reportJson(checked)); !error.isEmpty())
        return error;
    return writeFile(folder, "index.html", reportHtml(checked));
}

}  // namespace quillo::commands
