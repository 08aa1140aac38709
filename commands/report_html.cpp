/*
 * Renders a check's results as static HTML pages: each result becomes a details element whose
 * summary row shows chip, description, landing address and reason, and whose body holds pictures,
 * facts, requests, query parameters and the comparison. forEachReportPage orders entries failed
 * first and cuts them into pages of kEntriesPerPage. It hands each page's file name and bytes to a
 * callback and stops early when the callback returns false. An entry's HTML is produced on demand
 * through ReportRows::entryHtml, so building the order needs only each result's passed flag. Text
 * is escaped as it is inserted; markup made by the helpers is passed on as is.
 */
#include "commands/report_html.h"

#include <QStringList>
#include <algorithm>

#include "browse/hop_text.h"
#include "commands/check_summary.h"
#include "commands/check_verdict.h"

namespace quillo::commands {
namespace {

// The pictures' size as the helper takes them, so that a page keeps their room before they load.
constexpr int kPictureWidth = 1024;
constexpr int kPictureHeight = 768;
// How many pages on either side of a page its links name, besides the first and the last.
constexpr size_t kNearPages = 3;

// The page's look, in one sheet: a summary bar, then a row per entry (a grid of the verdict's
// chip, the description, the landing address and the reason) that opens onto its details. The
// rows' columns keep their widths whatever their texts, so that a long address wraps in its own
// column, at its "/" and "?" first.
constexpr char kStyle[] =
    ":root{--passed:#1a7f37;--failed:#cf222e;--flaky:#9a6700;--line:#d0d7de;--muted:#57606a;"
    "--shade:#f6f8fa}"
    "*{box-sizing:border-box}"
    "body{margin:0;font:15px/1.45 system-ui,-apple-system,'Segoe UI',sans-serif;color:#1f2328;"
    "background:#fff}"
    "header{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;align-items:baseline;"
    "gap:.3rem 1.5rem;padding:.6rem 1.5rem;background:var(--shade);"
    "border-bottom:1px solid var(--line)}"
    "h1{margin:0;font-size:1.2rem}"
    ".counts{display:flex;flex-wrap:wrap;align-items:baseline;gap:.4rem;margin:0}"
    "nav{display:flex;flex-wrap:wrap;align-items:baseline;gap:.2rem .5rem;margin-left:auto}"
    "nav a,nav strong{padding:0 .25rem}"
    "main{max-width:120rem;margin:0 auto;padding:.5rem 1.5rem 2rem}"
    ".note{margin:.5rem 0;color:var(--muted);font-size:.9em}"
    ".chip{display:inline-block;min-width:5.2em;padding:.05em .6em;border-radius:1em;"
    "color:#fff;font-size:.85em;font-weight:600;text-align:center;"
    "-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    ".chip.passed{background:var(--passed)}.chip.failed{background:var(--failed)}"
    ".chip.flaky{background:var(--flaky)}"
    ".columns,summary{display:grid;grid-template-columns:1rem 5.6rem minmax(9rem,1.1fr) "
    "minmax(12rem,2fr) minmax(10rem,1.3fr);gap:.2rem 1rem;align-items:baseline;"
    "padding:.45rem .5rem}"
    ".columns{color:var(--muted);font-size:.8rem;text-transform:uppercase;letter-spacing:.04em;"
    "border-bottom:1px solid var(--line);border-left:4px solid transparent}"
    "details{border-bottom:1px solid var(--line);border-left:4px solid var(--passed)}"
    "details.failed{border-left-color:var(--failed)}details.flaky{border-left-color:var(--flaky)}"
    "summary{cursor:pointer;list-style:none}summary::-webkit-details-marker{display:none}"
    "summary::before{content:'\\25B8';color:var(--muted)}"
    "details[open]>summary::before{content:'\\25BE'}"
    "summary:hover{background:var(--shade)}"
    "summary>*,td{min-width:0;overflow-wrap:break-word}"
    ".number{color:var(--muted);font-weight:400;margin-right:.4em}"
    ".description{font-weight:600}"
    ".address{font-family:ui-monospace,'DejaVu Sans Mono',monospace;font-size:.85em}"
    "summary .address,summary .reason{display:-webkit-box;-webkit-box-orient:vertical;"
    "-webkit-line-clamp:2;overflow:hidden}"
    ".none{color:var(--muted);font-style:italic}"
    ".more{padding:.4rem 1rem 1.2rem 1.9rem}"
    ".pictures{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:1rem;"
    "max-width:calc(2 * 1024px + 1rem)}"
    ".pictures.one{grid-template-columns:minmax(0,1024px)}"
    "figure{margin:0}"
    "figure img{display:block;width:100%;height:auto;border:1px solid var(--line)}"
    "figcaption{color:var(--muted);font-size:.85em}"
    "h3{margin:1rem 0 .3rem;font-size:1rem}"
    "table{border-collapse:collapse;width:100%;table-layout:fixed}"
    "th,td{padding:.2rem .8rem .2rem 0;text-align:left;vertical-align:top}"
    ".facts th{width:11em;color:var(--muted);font-weight:600}"
    ".parameters{max-width:60rem}.parameters th{color:var(--muted);font-weight:600}"
    ".parameters col.what{width:7em}.parameters col.name{width:30%}"
    ".lost,.changed,.differs{color:var(--failed);font-weight:600}"
    "ol{margin:0;padding-left:1.6em}li{margin-bottom:.35rem}li>span{display:block}"
    "pre{margin:.3rem 0;padding:.5rem;white-space:pre-wrap;overflow-wrap:break-word;"
    "font-size:.85em;background:var(--shade);border-radius:4px}"
    "@media (max-width:1100px){main,header{padding-left:.8rem;padding-right:.8rem}"
    ".columns,summary{grid-template-columns:1rem 5.6rem minmax(8rem,1fr) minmax(10rem,1.6fr) "
    "minmax(8rem,1fr);gap:.2rem .7rem}.more{padding-left:1rem}}"
    "@media (min-width:1900px){.pictures.three{grid-template-columns:repeat(3,minmax(0,1fr));"
    "max-width:calc(3 * 1024px + 2rem)}}"
    // On paper every entry is open, its pictures in one row.
    "@media print{body{font-size:10pt}header{position:static}nav{display:none}"
    "details::details-content{content-visibility:visible;display:block}"
    "summary::before{content:''}summary{break-after:avoid}"
    "summary .address,summary .reason{display:block}"
    ".pictures,.pictures.three{grid-template-columns:repeat(3,minmax(0,1fr))}"
    ".pictures.one{grid-template-columns:minmax(0,2fr) minmax(0,1fr)}"
    "figure,tr,li{break-inside:avoid}}";

// toHtmlEscaped turns <, >, & and " into entities; the std::string overload converts through
// textOf first.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }
QString escaped(const std::string& text) { return escaped(textOf(text)); }

// A whole element, around markup already made; `attributes` are written as given.
QString element(const char* tag, const QString& inner, const QString& attributes = {}) {
    // The space before `attributes` is added only when there are some, giving "<p>" rather than
    // "<p >". `inner` is inserted unescaped, so callers escape text before passing it.
    return QString("<%1%2>").arg(tag, attributes.isEmpty() ? QString() : " " + attributes) + inner +
           QString("</%1>").arg(tag);
}
QString span(const char* className, const QString& inner) {
    return element("span", inner, QString("class=\"%1\"").arg(className));
}

// An address escaped, with a line break allowed after each "/", "?" and "&" (after the last of
// a run of them), so that a long one wraps between its parts rather than anywhere.
QString addressHtml(const std::string& address) {
    const QString text = textOf(address);
    const auto separates = [](QChar c) { return c == '/' || c == '?' || c == '&'; };
    QString html;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Within a run of separators only the last one ends a piece: "a//b?c" becomes
        // "a//<wbr>b?<wbr>c". Each piece is escaped by itself, so an "&" becomes "&amp;" before
        // the break that follows it.
        if (!separates(text[i]) || (i + 1 < text.size() && separates(text[i + 1]))) continue;
        html += escaped(text.mid(start, i + 1 - start)) + "<wbr>";
        start = i + 1;
    }
    return html + escaped(text.mid(start));
}
QString addressSpan(const std::string& address) { return span("address", addressHtml(address)); }

// What the entry's chip and border say: "passed", "flaky" (it passed, on a later load of one of
// its loads) or "failed".
const char* verdictKind(const CheckResult& result) {
    // The failed test comes first, so a result that failed is "failed" even when flaky() holds.
    return !result.passed ? "failed" : result.flaky() ? "flaky" : "passed";
}

// The verdict in full: "failed: status 404", "passed (flaky: ...)".
QString verdictText(const CheckResult& result) {
    QString verdict = result.passed ? QString("passed") : "failed: " + escaped(result.failure);
    if (result.flaky()) verdict += " (flaky: " + escaped(flakyLoads(result)) + ")";
    return verdict;
}

// The row's reason, short: why it failed; for an entry that passed, what the comparison found,
// or the status it landed on.
QString shortReason(const CheckResult& result) {
    if (!result.passed) return escaped(result.failure);
    QString reason;
    // A comparison outranks the landing status; with neither, the reason is empty unless the entry
    // is flaky.
    if (result.comparison)
        reason =
            result.comparison->answers ? "answers the referrer" : "the same without the referrer";
    else if (result.spoof.record.status)
        reason = "status " + QString::number(*result.spoof.record.status);
    // The "; " separator is added only after a reason that is already there.
    if (result.flaky()) reason += (reason.isEmpty() ? "" : "; ") + escaped(flakyLoads(result));
    return reason;
}

// Where the journey settled; the target, marked so, when it settled nowhere.
QString landingHtml(const CheckResult& result) {
    const SpoofRecord& record = result.spoof.record;
    // With no final address the row falls back to the target, followed by a muted "not loaded".
    if (record.finalAddress) return addressSpan(*record.finalAddress);
    return addressSpan(result.entry.target) + " " + span("none", "not loaded");
}

QString descriptionHtml(const CheckResult& result, size_t number) {
    const QString text = result.entry.description.empty() ? span("none", "no description")
                                                          : escaped(result.entry.description);
    // The entry's number is placed inside the description span, ahead of its text.
    return span("description", span("number", QString::number(number)) + text);
}

QString summaryRow(const CheckResult& result, size_t number) {
    const char* kind = verdictKind(result);
    // The verdict kind is both the chip's text and its second class, which selects the chip's
    // colour in the stylesheet.
    return element("summary", element("span", kind, QString("class=\"chip %1\"").arg(kind)) +
                                  descriptionHtml(result, number) +
                                  span("landing", landingHtml(result)) +
                                  span("reason", shortReason(result)));
}

QString figure(const QString& file, const char* caption) {
    const QString name = escaped(file);
    // The picture links to its own file, so a click opens it full size. `caption` goes into alt
    // unescaped; every caller here passes a fixed literal.
    return element("figure", element("a",
                                     "<img src=\"" + name + "\" alt=\"" + caption + "\" width=\"" +
                                         QString::number(kPictureWidth) + "\" height=\"" +
                                         QString::number(kPictureHeight) + "\" loading=\"lazy\">",
                                     "href=\"" + name + "\"") +
                                 element("figcaption", caption));
}

// The entry's pictures side by side: the spoof's, and with --compare the control's and the
// difference's.
QString picturesHtml(const CheckResult& result) {
    QStringList figures;
    if (!result.spoof.screenshot.isEmpty())
        figures.append(figure(result.spoof.screenshot, "with the referrer"));
    if (result.control && !result.control->screenshot.isEmpty())
        figures.append(figure(result.control->screenshot, "without the referrer"));
    if (!result.diffScreenshot.isEmpty())
        figures.append(figure(result.diffScreenshot, "what differs, in red"));
    if (figures.isEmpty()) return {};
    // At most three figures are appended, so the class is "one", "two" or "three"; the stylesheet
    // gives .one a single column and .three three columns on wide screens.
    const char* count = figures.size() == 1 ? "one" : figures.size() == 2 ? "two" : "three";
    return element("div", figures.join(""), QString("class=\"pictures %1\"").arg(count));
}

QString fact(const char* name, const QString& value) {
    return element("tr", element("th", name) + element("td", value));
}

// The entry's texts, one a row: the verdict in full, what was sent, where it landed and what
// that page said.
QString factsHtml(const CheckResult& result) {
    const CheckEntry& entry = result.entry;
    const SpoofRecord& record = result.spoof.record;
    // A non-empty refusal means the request was never sent: the "Referrer sent" row is dropped and
    // the refusal stands in as the error.
    const bool sent = entry.refusal.empty();
    QString rows = fact("Verdict", verdictText(result)) + fact("Target", addressHtml(entry.target));
    if (sent) rows += fact("Referrer sent", addressHtml(entry.referrer));
    if (record.finalAddress) {
        QString landed = addressHtml(*record.finalAddress);
        if (record.status) landed += " (" + QString::number(*record.status) + ")";
        rows += fact("Landed on", landed);
    }
    if (record.timedOut) rows += fact("Time", "the load did not end in time");
    if (record.documentReferrer) {
        QString documentReferrer = addressHtml(*record.documentReferrer);
        // Marked as differing only when the match is false, not when it is unknown.
        if (record.referrerMatches == false)
            documentReferrer += " " + span("differs", "differs from the header");
        rows += fact("document.referrer", documentReferrer);
    }
    if (record.landingDocumentReferrer)
        rows +=
            fact("Landing page's document.referrer", addressHtml(*record.landingDocumentReferrer));
    if (record.title) rows += fact("Title", escaped(*record.title));
    // The error is told once: as the verdict's reason when it is that.
    const std::string error = sent ? record.error.value_or("") : entry.refusal;
    // An error already given as the verdict's failure text is not repeated here.
    if (!error.empty() && error != result.failure) rows += fact("Error", escaped(error));
    if (!result.screenshotError.empty())
        rows += fact("Pictures", "no picture: " + escaped(result.screenshotError));
    QStringList archives;
    // Walks the spoof load and, when present, the control load; a missing control is a null
    // pointer that the check skips, as is an empty archive name.
    for (const LoadResult* load : {&result.spoof, result.control ? &*result.control : nullptr})
        if (load && !load->archive.isEmpty())
            archives.append(
                element("a", escaped(load->archive), "href=\"" + escaped(load->archive) + "\""));
    if (!archives.isEmpty()) rows += fact("Requests as HAR", archives.join(", "));
    // Durations that are zero or less are left out; others are shown with one decimal, for example
    // "2.3 s".
    if (result.seconds > 0)
        rows += fact("Checked in", QString::number(result.seconds, 'f', 1) + " s");
    // The two col elements give the fixed table layout its columns, so the th width set on .facts
    // applies.
    return element("table", element("colgroup", "<col><col>") + rows, "class=\"facts\"");
}

// Each request of the journey an item, its lines (see hopLines) one under the other.
QString hopsHtml(const std::vector<SpoofHop>& hops) {
    if (hops.empty()) return {};
    QString items;
    for (const SpoofHop& hop : hops) {
        QString lines;
        // Each hop line goes through addressHtml, so a long line wraps at its separators.
        for (const std::string& line : hopLines(hop)) lines += element("span", addressHtml(line));
        items += element("li", lines);
    }
    return element("h3", "Requests") + element("ol", items);
}

QString parameterRow(const char* what, const std::string& name, const QString& value) {
    return element("tr", element("td", span(what, what)) + element("td", escaped(name)) +
                             element("td", value));
}

// What became of each query parameter of the target on the way to the landing page.
QString parametersHtml(const std::optional<JourneyParameters>& parameters) {
    if (!parameters) return {};
    // Notes the request at which a parameter was changed or lost.
    const auto at = [](size_t request) { return " (at request " + QString::number(request) + ")"; };
    QString rows;
    for (const auto& kept : parameters->kept)
        rows += parameterRow("kept", kept.name, escaped(kept.value));
    for (const auto& changed : parameters->changed)
        rows += parameterRow(
            "changed", changed.name,
            escaped(changed.was) + " \u2192 " + escaped(changed.now) + at(changed.request));
    for (const auto& lost : parameters->lost)
        rows += parameterRow("lost", lost.name, escaped(lost.value) + at(lost.request));
    for (const auto& added : parameters->added)
        rows += parameterRow("added", added.name, escaped(added.value));
    const QString heading = element("h3", "Query parameters");
    // With no parameter rows, the heading is followed by parametersInWords' sentence instead of a
    // table.
    if (rows.isEmpty()) return heading + element("p", escaped(parametersInWords(*parameters)));
    return heading + element("table",
                             "<colgroup><col class=\"what\"><col class=\"name\"><col></colgroup>" +
                                 element("tr", element("th", "") + element("th", "Name") +
                                                   element("th", "Value")) +
                                 rows,
                             "class=\"parameters\"");
}

// With --compare: what differs without the referrer, and the visible text's difference; or
// why the two were not compared.
QString comparisonHtml(const CheckResult& result) {
    const QString heading = element("h3", "With and without the referrer");
    // Without a comparison the section appears only when there is a reason why none was made;
    // otherwise even the heading is left out.
    if (!result.comparison)
        return result.notCompared.empty()
                   ? QString()
                   : heading + element("p", "not compared: " + escaped(result.notCompared));
    const Comparison& comparison = *result.comparison;
    QString html = element("p", comparison.answers ? element("strong", "answers the referrer")
                                                   : QString("the same without the referrer"));
    if (!comparison.differences.empty()) {
        QString items;
        for (const std::string& line : comparison.differences)
            items += element("li", addressHtml(line));
        html += element("ul", items);
    }
    if (!comparison.textDiff.empty()) {
        QString lines;
        for (const std::string& line : comparison.textDiff) lines += escaped(line) + "\n";
        html += element("pre", lines);
    }
    return heading + html;
}

// One entry: its row, and what it opens onto. `number` is its place in the file, from 1, as its
// pictures are named.
QString entryHtml(const CheckResult& result, size_t number, int digits) {
    // The number is zero-padded to `digits`: entry 7 with 3 digits gets the id "entry-007".
    const QString id = QString("entry-%1").arg(number, digits, 10, QChar('0'));
    const QString more = picturesHtml(result) + factsHtml(result) +
                         hopsHtml(result.spoof.record.hops) + parametersHtml(result.parameters) +
                         comparisonHtml(result);
    return element("details", summaryRow(result, number) + element("div", more, "class=\"more\""),
                   QString("class=\"entry %1\" id=\"%2\"").arg(verdictKind(result), id)) +
           "\n";
}

QString chip(const char* kind, const QString& text) {
    return element("span", text, QString("class=\"chip %1\"").arg(kind));
}

QString countsHtml(const CheckCounts& counts) {
    QString html = chip("failed", QString::number(counts.failed) + " failed") +
                   chip("passed", QString::number(counts.passed) + " passed");
    // The flaky ones passed: they are counted there.
    if (counts.flaky > 0) html += chip("flaky", QString::number(counts.flaky) + " of them flaky");
    // Shown only when parts of the list are missing; it then gives the count of entries not
    // checked.
    if (counts.partsMissing > 0)
        html += chip("failed", QString::number(counts.notChecked) + " not checked");
    // The total counts the entries checked plus those not checked.
    html +=
        element("span", "of " + QString::number(counts.entries + counts.notChecked) + " entries");
    if (counts.compared > 0)
        html +=
            element("span", "\u00b7 " + QString::number(counts.answering) + " answer the referrer");
    return element("p", html, "class=\"counts\"");
}

// The links between the pages, and which entries this one holds.
QString pagesHtml(size_t page, size_t pages, size_t entries) {
    // A single page needs no navigation.
    if (pages < 2) return {};
    const auto link = [](size_t to, const QString& text, const char* rel = nullptr) {
        return element("a", text,
                       "href=\"" + QString::fromStdString(reportPageName(to)) + "\"" +
                           (rel ? QString(" rel=\"%1\"").arg(rel) : QString()));
    };
    // Positions run from 1: with K entries a page, page index 1 shows K+1 to min(entries, 2K).
    const size_t first = page * kEntriesPerPage + 1;
    const size_t last = std::min(entries, first + kEntriesPerPage - 1);
    QString html =
        element("span", "entries " + QString::number(first) + "\u2013" + QString::number(last) +
                            " of " + QString::number(entries) + ", failed ones first");
    if (page > 0) html += link(page - 1, "\u2039 previous", "prev");
    // The first page, the last, and those near this one; a gap between them is an ellipsis.
    bool gap = false;
    for (size_t each = 0; each < pages; ++each) {
        // Written as each + kNearPages >= page so that no unsigned subtraction can wrap below
        // zero. On page index 9 of 20, indices 0, 6 to 12 and 19 are shown; index 1 sets the gap,
        // so an ellipsis precedes 6, and another precedes 19 after 13 to 18 are skipped.
        const bool near = each + kNearPages >= page && each <= page + kNearPages;
        if (each != 0 && each + 1 != pages && !near) {
            gap = true;
            continue;
        }
        if (gap) html += element("span", "\u2026");
        gap = false;
        // The current page is plain bold text marked aria-current; every other page is a link,
        // numbered from 1.
        html += each == page ? element("strong", QString::number(each + 1), "aria-current=\"page\"")
                             : link(each, QString::number(each + 1));
    }
    if (page + 1 < pages) html += link(page + 1, "next \u203a", "next");
    return element("nav", html, "aria-label=\"pages\"");
}

// Of a merge: which parts of the list no report was given for, so that nobody reads the rest
// as the whole.
QString missingHtml(const ReportScope& scope) {
    // Nothing is shown for a complete report.
    if (scope.missing.empty()) return {};
    QStringList parts;
    for (const ListPart& part : scope.missing)
        parts.append("shard " + QString::number(part.shard) + " of " +
                     QString::number(scope.shards) + " (" +
                     QString::fromStdString(partInWords(part)) + ")");
    return element("p",
                   element("strong", "Not checked:") + " no report was given of " +
                       escaped(parts.join(", ")) + ".",
                   "class=\"note\"") +
           "\n";
}

QByteArray pageHtml(const ReportRows& rows, const std::vector<size_t>& order, size_t page,
                    size_t pages) {
    const CheckCounts& counts = rows.counts;
    // The title's total is entries plus those not checked, matching the counts bar.
    QString title = "Quillo check: " + QString::number(counts.passed) + " of " +
                    QString::number(counts.entries + counts.notChecked) + " passed";
    if (pages > 1) title += ", page " + QString::number(page + 1) + " of " + QString::number(pages);
    QString html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">" +
        element("title", title) + element("style", kStyle) + "</head><body>\n" +
        element("header", element("h1", "Quillo check") + countsHtml(counts) +
                              pagesHtml(page, pages, counts.entries)) +
        "\n<main>\n" + missingHtml(rows.scope);
    // The note on how comparisons were made appears only when at least one entry was compared.
    if (counts.compared > 0)
        html += element("p",
                        "Each entry was loaded with its referrer and again as an address typed, "
                        "without one. Compared: " +
                            escaped(comparisonTolerance()) + ".",
                        "class=\"note\"") +
                "\n";
    // A heading row for the grid columns, hidden from screen readers; the empty first span keeps
    // the arrow's column.
    html += element("div",
                    "<span></span>" + element("span", "Result") + element("span", "Description") +
                        element("span", "Landed on") + element("span", "Why"),
                    "class=\"columns\" aria-hidden=\"true\"") +
            "\n";
    // The head is converted once, then the entries' bytes for this page's slice of `order` are
    // appended: positions page*K up to min(order.size(), (page+1)*K).
    QByteArray bytes = html.toUtf8();
    const size_t end = std::min(order.size(), (page + 1) * kEntriesPerPage);
    for (size_t at = page * kEntriesPerPage; at < end; ++at) bytes += rows.entryHtml(order[at]);
    return bytes + "</main>\n</body></html>\n";
}

}  // namespace

std::string reportPageName(size_t page) {
    // Page index 0 is "index.html" and index 1 is "index-2.html", so file names count pages from
    // 1.
    return page == 0 ? "index.html" : "index-" + std::to_string(page + 1) + ".html";
}

QByteArray reportEntryHtml(const CheckResult& result, size_t index, size_t count) {
    // At least three digits: a count of 12 gives 3 and a count of 12345 gives 5, so the ids sort
    // in file order.
    const int digits = std::max(3, static_cast<int>(QString::number(count).size()));
    return entryHtml(result, index + 1, digits).toUtf8();
}

void forEachReportPage(const ReportRows& rows,
                       const std::function<bool(const std::string&, const QByteArray&)>& page) {
    // Failed entries first, each group in file order, across all the pages.
    std::vector<size_t> order;
    order.reserve(rows.passed.size());
    // Two passes, first the failed flags and then the passed ones, keeping file order within each
    // group across every page.
    for (const bool passed : {false, true})
        for (size_t i = 0; i < rows.passed.size(); ++i)
            if (rows.passed[i] == passed) order.push_back(i);
    // Rounded up, and never below one, so an empty check still produces index.html.
    const size_t pages =
        std::max<size_t>(1, (order.size() + kEntriesPerPage - 1) / kEntriesPerPage);
    for (size_t each = 0; each < pages; ++each)
        if (!page(reportPageName(each), pageHtml(rows, order, each, pages))) return;
}

void forEachReportPage(const std::vector<CheckResult>& results,
                       const std::function<bool(const std::string&, const QByteArray&)>& page) {
    // A report of the whole list, with nothing missing.
    forEachReportPage(results, ReportScope::whole(results.size()), page);
}

void forEachReportPage(const std::vector<CheckResult>& results, const ReportScope& scope,
                       const std::function<bool(const std::string&, const QByteArray&)>& page) {
    // The lambda holds references to `results` and `scope`, which outlive `rows` because it is
    // used only within this call.
    ReportRows rows{countResults(results, scope),
                    {},
                    [&results, &scope](size_t index) {
                        // The entry is numbered by its place in the whole list, and padded to the
                        // digits of the list's size.
                        return reportEntryHtml(results[index], scope.positionOf(index),
                                               scope.listSize);
                    },
                    scope};
    for (const CheckResult& result : results) rows.passed.push_back(result.passed);
    forEachReportPage(rows, page);
}

QByteArray reportHtml(const std::vector<CheckResult>& results) {
    QByteArray first;
    // Returning false after the first page means only index.html is built.
    forEachReportPage(results, [&first](const std::string&, const QByteArray& html) {
        first = html;
        return false;
    });
    return first;
}

}  // namespace quillo::commands
