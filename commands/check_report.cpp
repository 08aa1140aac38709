#include "commands/check_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillo::commands {
namespace {

// Texts from spoofs.txt and the pages are bytes; a byte that is not UTF-8 shows as U+FFFD.
QString textOf(const std::string& bytes) { return QString::fromStdString(bytes); }

QJsonValue jsonOf(const std::optional<std::string>& text) {
    return text ? QJsonValue(textOf(*text)) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonOf(const std::optional<unsigned>& number) {
    return number ? QJsonValue(static_cast<qint64>(*number)) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonOf(const std::optional<bool>& flag) {
    return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}

QJsonArray hopsJson(const std::vector<SpoofHop>& hops) {
    namespace key = record_key;
    QJsonArray array;
    for (const SpoofHop& hop : hops) {
        array.append(QJsonObject{
            {key::kMethod, textOf(hop.method)},
            {key::kAddress, textOf(hop.address)},
            {key::kStatus, jsonOf(hop.status)},
            {key::kReferer, jsonOf(hop.referer)},
            {key::kFetchSite, jsonOf(hop.fetchSite)},
            {key::kReferrerPolicy, jsonOf(hop.referrerPolicy)},
        });
    }
    return array;
}

// Every key of the record, then what the report adds.
QJsonObject entryJson(const CheckedEntry& checked) {
    namespace key = record_key;
    const CheckEntry& entry = checked.entry;
    const SpoofRecord& record = checked.record;
    const bool sent = entry.refusal.empty();
    return QJsonObject{
        {"description", textOf(entry.description)},
        {"target", textOf(entry.target)},
        {"referrer", sent ? QJsonValue(textOf(entry.referrer)) : QJsonValue(QJsonValue::Null)},
        {key::kHops, hopsJson(record.hops)},
        {key::kFinalAddress, jsonOf(record.finalAddress)},
        {key::kStatus, jsonOf(record.status)},
        {key::kDocumentReferrer, jsonOf(record.documentReferrer)},
        {key::kReferrerMatches, jsonOf(record.referrerMatches)},
        {key::kTitle, jsonOf(record.title)},
        {key::kError, jsonOf(record.error)},
        {key::kTimedOut, record.timedOut},
        {"screenshot", checked.screenshot.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                    : QJsonValue(checked.screenshot)},
        {"passed", checked.passed},
        {"failure",
         checked.passed ? QJsonValue(QJsonValue::Null) : QJsonValue(textOf(checked.failure))},
    };
}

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

QString rowHtml(const CheckedEntry& checked) {
    const CheckEntry& entry = checked.entry;
    const SpoofRecord& record = checked.record;
    const QString shot = escaped(checked.screenshot);
    QString landed = escaped(record.finalAddress);
    if (record.status) landed += " (" + QString::number(*record.status) + ")";
    if (record.timedOut) landed += " (timed out)";
    QString documentReferrer = escaped(record.documentReferrer);
    if (record.referrerMatches == false)
        documentReferrer += " <strong>differs from the header</strong>";
    return "<tr class=\"" + QString(checked.passed ? "passed" : "failed") + "\">" + "<td>" +
           (shot.isEmpty() ? QString()
                           : "<a href=\"" + shot + "\"><img src=\"" + shot +
                                 "\" width=\"256\" alt=\"screenshot\"></a>") +
           "</td><td>" + escaped(entry.description) + "</td><td>" + escaped(entry.target) +
           "</td><td>" + (entry.refusal.empty() ? escaped(entry.referrer) : QString()) +
           "</td><td>" + hopsHtml(record.hops) + "</td><td>" + landed + "</td><td>" +
           documentReferrer + "</td><td>" + escaped(record.title) + "</td><td>" +
           (entry.refusal.empty() ? escaped(record.error) : escaped(entry.refusal)) + "</td><td>" +
           (checked.passed ? QString("passed") : "failed: " + escaped(checked.failure)) +
           "</td></tr>\n";
}

QString writeFile(const ReportFolder& folder, const QString& name, const QByteArray& bytes) {
    return QString::fromStdString(
        folder.write(name.toStdString(), {bytes.constData(), static_cast<size_t>(bytes.size())}));
}

}  // namespace

QString screenshotName(size_t index, size_t count) {
    const int digits = std::max(3, static_cast<int>(QString::number(count).size()));
    return QString("entry-%1.png").arg(index + 1, digits, 10, QChar('0'));
}

QByteArray reportJson(const std::vector<CheckedEntry>& checked) {
    QJsonArray entries;
    for (const CheckedEntry& one : checked) entries.append(entryJson(one));
    return QJsonDocument(entries).toJson(QJsonDocument::Indented);
}

QByteArray reportHtml(const std::vector<CheckedEntry>& checked) {
    const auto passed = std::count_if(checked.begin(), checked.end(),
                                      [](const CheckedEntry& one) { return one.passed; });
    QString html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillo check</title>\n"
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
        "td,th{border:1px solid #999;padding:4px;vertical-align:top}"
        "td{max-width:24em;overflow-wrap:anywhere}tr.failed{background:#fdd}ol{margin:0;padding-"
        "left:1.2em}"
        "</style></head><body>\n<h1>Quillo check</h1>\n<p>" +
        QString::number(passed) + " of " + QString::number(checked.size()) +
        " entries passed.</p>\n<table>\n<tr><th>Screenshot</th><th>Description</th>"
        "<th>Target</th><th>Referrer sent</th><th>Requests</th><th>Landed on</th>"
        "<th>document.referrer</th><th>Title</th><th>Error</th><th>Result</th></tr>\n";
    for (const CheckedEntry& one : checked) html += rowHtml(one);
    html += "</table>\n</body></html>\n";
    return html.toUtf8();
}

QString writeScreenshot(const ReportFolder& folder, CheckedEntry& checked, size_t index,
                        size_t count) {
    if (checked.png.isEmpty()) return {};
    const QString name = screenshotName(index, count);
    const QString error = writeFile(folder, name, checked.png);
    if (error.isEmpty()) checked.screenshot = name;
    checked.png = QByteArray();
    return error;
}

QString writeCheckReport(const ReportFolder& folder, const std::vector<CheckedEntry>& checked) {
    if (QString error = writeFile(folder, "report.json", reportJson(checked)); !error.isEmpty())
        return error;
    return writeFile(folder, "index.html", reportHtml(checked));
}

}  // namespace quillo::commands
