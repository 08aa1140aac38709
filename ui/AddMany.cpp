/*
 * Builds the "Add Many" dialog: a referrer field, a multi-line box of URLs and two check boxes.
 * Add splits the box into lines and makes one entry per line, whose description is either the
 * whole URL or its site name and whose referrer is either the URL itself or the typed referrer,
 * both with the query cut off. All entries go to the catalogue in one call, then Close clears both
 * fields and rejects the dialog.
 */
#include "ui/AddMany.h"

#include <QTextBlock>

#include "ui/exception_handler.h"
#include "ui/text_bytes.h"
#include "urltext/url_rules.h"

TFrmAddMany* FrmAddMany = nullptr;

using quillo::ui::toBytes;

namespace {

const QRect kOuterBounds(244, 231, 546, 354);

// At most `limit` characters, never splitting a character that takes two UTF-16 units.
QString firstCharacters(const QString& text, int limit) {
    // Text within the limit is returned unchanged.
    if (text.size() <= limit) return text;
    qsizetype units = 0;
    // Counts characters, not UTF-16 units: a surrogate pair counts as one character but two units.
    // With limit 2 and "a", a pair, "b", units go 1 then 3, so the first three units are kept. A
    // high surrogate in the last unit counts as one.
    for (int characters = 0; characters < limit && units < text.size(); ++characters)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

// What the box shows as a new line is one: a paragraph break, and also the line separator
// (U+2028, from Shift+Enter or a paste) and the paragraph separator (U+2029) inside a paragraph.
bool endsALine(QChar c) { return c == QChar::LineSeparator || c == QChar::ParagraphSeparator; }

}  // namespace

// Splits each paragraph again at U+2028 and U+2029. i runs to text.size() inclusive, so the text
// after the last separator, or an empty paragraph, still becomes a line. Empty lines in the middle
// are kept.
std::vector<QString> urlLines(const QPlainTextEdit& box) {
    std::vector<QString> lines;
    const QTextDocument* document = box.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !endsALine(text[i])) continue;
            lines.push_back(firstCharacters(text.mid(start, i - start), kMaxUrlLineCharacters));
            start = i + 1;
        }
    }
    // Drops only one empty last line, as a final Enter leaves: "a\nb\n" gives "a" and "b", while
    // "a\n\n" gives "a" and "".
    if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

TFrmAddMany::TFrmAddMany(quillo::Catalogue& catalogue, QWidget* parent)
    : FormDialog(parent), catalogue_(catalogue) {
    buildControls();
    using quillo::ui::handled;
    connect(Add, &QPushButton::clicked, this, handled([this] { AddClick(Add); }));
    connect(CMDClose, &QPushButton::clicked, this, handled([this] { CMDCloseClick(CMDClose); }));
    connect(Paste1, &QAction::triggered, this, handled([this] { Paste1Click(Paste1); }));
    // The requested point is in viewport coordinates, so it is mapped from the viewport, not the
    // box, to place the menu under the pointer.
    connect(RichUrls, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(RichUrls->viewport()->mapToGlobal(at)); });
}

void TFrmAddMany::buildControls() {
    setWindowTitle("Add Many");
    quillo::ui::placeWindow(this, kOuterBounds);

    Label1 = new QLabel("Refferer", this);
    Label1->setFont(quillo::ui::captionFont());
    Label1->move(236, 16);
    Label1->adjustSize();
    txtref = new QLineEdit(this);
    txtref->setGeometry(8, 40, 521, 21);
    txtref->setMaxLength(quillo::ui::kNoLengthLimit);
    Label2 = new QLabel("URL's", this);
    Label2->setFont(quillo::ui::captionFont());
    Label2->move(248, 72);
    Label2->adjustSize();

    RichUrls = new QPlainTextEdit(this);
    RichUrls->setGeometry(8, 96, 521, 185);
    RichUrls->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichUrls->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichUrls->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves the focus instead of inserting a tab, so the tab order set below also passes
    // through the box.
    RichUrls->setTabChangesFocus(true);
    RichUrls->setContextMenuPolicy(Qt::CustomContextMenu);
    Label1->setBuddy(txtref);
    Label2->setBuddy(RichUrls);
    PopupMenu1 = new QMenu(this);
    Paste1 = PopupMenu1->addAction("Paste");

    ChkRefUrl = new QCheckBox("Ref = URL", this);
    ChkRefUrl->setGeometry(32, 296, 97, 17);
    Add = new quillo::ui::PushButton("Add", this);
    Add->setGeometry(179, 296, 75, 25);
    CMDClose = new quillo::ui::PushButton("Close", this);
    CMDClose->setGeometry(283, 296, 75, 25);
    chkDfull = new QCheckBox("Description=Full Url", this);
    chkDfull->setGeometry(384, 296, 129, 17);

    setTabOrder(Add, CMDClose);
    setTabOrder(CMDClose, RichUrls);
    setTabOrder(RichUrls, txtref);
    setTabOrder(txtref, ChkRefUrl);
    setTabOrder(ChkRefUrl, chkDfull);
    Add->setFocus();
}

void TFrmAddMany::AddClick(QObject*) {
    const std::vector<QString> lines = urlLines(*RichUrls);
    std::vector<std::string> descriptions, targets, referrers;
    for (const QString& line : lines) {
        std::string url = toBytes(line);
        descriptions.push_back(chkDfull->isChecked() ? url : quillo::SiteNameFromUrl(url));
        referrers.push_back(
            quillo::StripQuery(ChkRefUrl->isChecked() ? url : toBytes(txtref->text())));
        // Moved only after the description and referrer have been made from it.
        targets.push_back(std::move(url));
    }
    // Appended in one step, after the entries already there, in the order of the lines.
    catalogue_.appendEntries(std::move(descriptions), std::move(targets), std::move(referrers));
    // Closing through the button runs CMDCloseClick, so the fields are cleared and the dialog ends
    // rejected even after Add. With no lines, empty vectors are still appended.
    CMDClose->click();
}

void TFrmAddMany::CMDCloseClick(QObject*) {
    // Only the two text fields are cleared; the check boxes keep their state for the next opening.
    txtref->clear();
    RichUrls->clear();
    reject();
}

// Pastes into the control that has the focus, whichever it is; a button or a check box
// takes nothing.
void TFrmAddMany::Paste1Click(QObject*) {
    // focusWidget is the dialog's own focus child; when it is neither kind of text field, nothing
    // is pasted.
    QWidget* active = focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(active)) {
        edit->paste();
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(active)) {
        box->paste();
    }
}
