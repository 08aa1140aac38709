/*
 * Writes each checked entry's pictures and HAR archives into the report folder as soon as its
 * result comes in, then lets go of their bytes; at the end it writes report.json, check.json and
 * the HTML pages. Pictures are reached through forEachPicture, which binds references into the
 * result, so a write can clear the bytes and record the file name in place. Every write goes
 * through writeFile and hands back the folder's message, which is empty when the write succeeded.
 */
#include "commands/check_report.h"

#include <algorithm>
#include <utility>

#include "commands/har_report.h"
#include "commands/report_html.h"
#include "commands/report_json.h"

namespace quillo::commands {
namespace {

// Passes the bytes to the folder as a pointer and a length, and returns the folder's message
// unchanged.
std::string writeFile(const ReportFolder& folder, const QString& name, const QByteArray& bytes) {
    return folder.write(name.toStdString(), {bytes.constData(), static_cast<size_t>(bytes.size())});
}

// The entry's pictures, each with its bytes and where its name goes once written.
struct Picture {
    // These are references into the result, so clearing png or setting name changes the result
    // itself.
    QByteArray& png;
    QString& name;
    const char* suffix;
};

template <typename Each>
void forEachPicture(CheckResult& result, Each each) {
    // These empty locals are bound when there is no control or no comparison. Their empty bytes
    // make the loop below skip them, so nothing is written for them.
    QByteArray none;
    QString noName;
    Picture pictures[] = {
        {result.spoof.png, result.spoof.screenshot, ""},
        {result.control ? result.control->png : none,
         result.control ? result.control->screenshot : noName, "-control"},
        {result.comparison ? result.comparison->diffPng : none, result.diffScreenshot, "-diff"},
    };
    for (Picture& picture : pictures)
        if (!picture.png.isEmpty()) each(picture);
}

}  // namespace

QString screenshotName(size_t index, size_t count, const char* suffix) {
    // The number has at least three digits, and more when the count needs them. For example, in a
    // list of 1500, index 6 gets entry-0007.png. The fixed width keeps the names in list order
    // when they are sorted.
    const int digits = std::max(3, static_cast<int>(QString::number(count).size()));
    return QString("entry-%1%2.png").arg(index + 1, digits, 10, QChar('0')).arg(suffix);
}

QString archiveName(size_t index, size_t count, const char* suffix) {
    QString name = screenshotName(index, count, suffix);
    // Replaces ".png" with ".har", keeping the same number and suffix.
    name.chop(4);
    return name + ".har";
}

std::string writeScreenshots(const ReportFolder& folder, CheckResult& result, size_t index,
                             size_t count) {
    std::string error;
    forEachPicture(result, [&](Picture& picture) {
        const QString name = screenshotName(index, count, picture.suffix);
        // After the first failure the later pictures are not written, but their bytes are still
        // released. Only a picture that was written gets its file name.
        if (error.empty()) error = writeFile(folder, name, picture.png);
        if (error.empty()) picture.name = name;
        picture.png = QByteArray();
    });
    result.screenshotError = error;
    return error;
}

void dropScreenshots(CheckResult& result, const std::string& why) {
    forEachPicture(result, [&](Picture& picture) {
        picture.png = QByteArray();
        // This runs only for pictures with bytes, so an entry with no picture keeps an empty
        // screenshotError.
        result.screenshotError = why;
    });
}

std::string writeArchives(const ReportFolder& folder, CheckResult& result, size_t index,
                          size_t count) {
    // The control's slot is null without --compare, and it is skipped.
    for (LoadResult* load : {&result.spoof, result.control ? &*result.control : nullptr}) {
        if (!load) continue;
        const QString name = archiveName(index, count, load == &result.spoof ? "" : "-control");
        // Stops at the first failure. That load, and any after it, keep an empty archive name.
        if (std::string error = writeFile(folder, name, harOf(load->record)); !error.empty())
            return error;
        load->archive = name;
    }
    return {};
}

void dropResources(CheckResult& result) {
    result.spoof.record.resources.reset();
    if (result.control) result.control->record.resources.reset();
}

std::vector<std::string> writeCheckReport(const ReportFolder& folder,
                                          const std::vector<CheckResult>& results) {
    // The whole list is the scope.
    return writeCheckReport(folder, results, ReportScope::whole(results.size()));
}

std::vector<std::string> writeCheckReport(const ReportFolder& folder,
                                          const std::vector<CheckResult>& results,
                                          const ReportScope& scope) {
    std::vector<std::string> errors;
    // One file's bytes at a time: a large report is not held twice.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        if (std::string error = writeFile(folder, name, bytes); !error.empty())
            errors.push_back(std::move(error));
    };
    write("report.json", reportJson(results, scope));
    write("check.json", scopeJson(scope));
    // The pages one at a time; once one cannot be written, the rest are not tried.
    forEachReportPage(results, scope, [&](const std::string& name, const QByteArray& html) {
        // A page counts as written when no new error was added. Returning false stops
        // forEachReportPage from producing further pages.
        const size_t before = errors.size();
        write(QString::fromStdString(name), html);
        return errors.size() == before;
    });
    return errors;
}

}  // namespace quillo::commands
