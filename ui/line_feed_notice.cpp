/*
 * Builds the notice about entries that hold line feeds. It walks every catalogue entry with
 * forEachEntry and counts rows as it goes. Each entry whose description, target or referrer
 * contains '\n' is counted, and up to kMostNamed of them are named by row and by the shortened
 * first line of their description. Any others are summed in one "and N more" line, and the list
 * fills a fixed text that gives the unix2dos command.
 */
#include "ui/line_feed_notice.h"

#include <QStringList>

#include "ui/text_bytes.h"

namespace quillo::ui {
namespace {

// More would make a box taller than a screen; the rest are counted.
constexpr int kMostNamed = 10;
// Longest description shown, the ellipsis included; counted in UTF-16 units.
constexpr qsizetype kLongestDescription = 60;

// The description's first line, cut short enough for one line of the box.
QString shortDescription(const std::string& description) {
    // When there is no line feed, find gives npos and substr keeps the whole description.
    QString text = toText(description.substr(0, description.find('\n'))).trimmed();
    if (text.isEmpty()) return QStringLiteral("(no description)");
    // Example: a 75-unit first line becomes its first 59 units plus "…", 60 in all.
    if (text.size() > kLongestDescription) text = text.left(kLongestDescription - 1) + u'\u2026';
    return text;
}

}  // namespace

QString lineFeedNotice(const Catalogue& catalogue) {
    QStringList named;
    // row counts every entry from 1, matching the drop-down; holding counts only entries with a
    // line feed.
    int row = 0, holding = 0;
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        ++row;
        const std::string::size_type none = std::string::npos;
        if (description.find('\n') == none && target.find('\n') == none &&
            referrer.find('\n') == none)
            return;
        // Example: with 13 such entries, the first 10 are named and "and 3 more" follows.
        if (++holding <= kMostNamed)
            named << QStringLiteral("entry %1: %2").arg(row).arg(shortDescription(description));
    });
    // An empty string tells the caller there is nothing to say.
    if (holding == 0) return {};
    if (holding > kMostNamed) named << QStringLiteral("and %1 more").arg(holding - kMostNamed);
    return QStringLiteral(
               "spoofs.txt has lines that end in a line feed alone, as editors on Linux write "
               "them. Quillo ends a line only at a carriage return, so these entries hold the "
               "lines that follow them:\n\n%1\n\n"
               "To have one entry for each line, close Quillo, convert the file with the "
               "command below, and start Quillo again:\n\nunix2dos spoofs.txt")
        .arg(named.join(u'\n'));
}

}  // namespace quillo::ui
