#include "commands/check_report.h"

#include <algorithm>

#include "commands/report_html.h"
#include "commands/report_json.h"

namespace quillo::commands {
namespace {

QString writeFile(const ReportFolder& folder, const QString& name, const QByteArray& bytes) {
    return QString::fromStdString(
        folder.write(name.toStdString(), {bytes.constData(), static_cast<size_t>(bytes.size())}));
}

}  // namespace

QString screenshotName(size_t index, size_t count, const char* suffix) {
    const int digits = std::max(3, static_cast<int>(QString::number(count).size()));
    return QString("entry-%1%2.png").arg(index + 1, digits, 10, QChar('0')).arg(suffix);
}

QString writeScreenshots(const ReportFolder& folder, CheckResult& checked, size_t index,
                         size_t count) {
    struct Picture {
        QByteArray& png;
        QString& name;
        const char* suffix;
    };
    QByteArray none;
    QString noName;
    Picture pictures[] = {
        {checked.spoof.png, checked.spoof.screenshot, ""},
        {checked.control ? checked.control->png : none,
         checked.control ? checked.control->screenshot : noName, "-control"},
        {checked.comparison ? checked.comparison->diffPng : none, checked.diffScreenshot, "-diff"},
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
