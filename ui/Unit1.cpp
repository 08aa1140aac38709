#include "ui/Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QScopedValueRollback>
#include <QUrl>
#include <cstdio>
#include <iterator>

#include "base/quillo_error.h"
#include "browse/helper_location.h"
#include "browse/spoof_target.h"
#include "ui/AddMany.h"
#include "ui/addedit.h"
#include "ui/exception_handler.h"
#include "ui/line_feed_notice.h"
#include "ui/message_boxes.h"
#include "ui/text_bytes.h"
#include "urltext/url_rules.h"

TForm1* Form1 = nullptr;

using quillo::ui::MessageKind;
using quillo::ui::runHandler;

namespace {

const QRect kOuterBounds(221, 286, 663, 119);
const char kCaption[] = "Quillo v " QUILLO_VERSION " - a referrer tool by the Quillo team";

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      catalogue_((ComboBox1 = new quillo::ui::DropDown(this))->descriptions(), StrTarget.Strings,
                 StrRef.Strings, [this] { return ComboBox1->currentIndex(); }),
      launcher_(new quillo::SpoofLauncher(quillo::browserHelperPath(),
                                          quillo::SpoofLauncher::kStepWait, this)) {
    buildControls();
    connectHandlers();
}

// The outcomes still to come are waited for (each is bounded); the window being gone, an
// error among them is written out.
TForm1::~TForm1() { launcher_->finishUnderWay(); }

#ifdef QUILLO_TEST_HOOKS
void TForm1::setBrowserHelper(std::string path) {
    delete launcher_;
    launcher_ = new quillo::SpoofLauncher(std::move(path), quillo::SpoofLauncher::kStepWait, this);
}
#endif

void TForm1::buildControls() {
    setWindowTitle(kCaption);
    setFont(quillo::ui::formFont());
    setCursor(Qt::PointingHandCursor);
    quillo::ui::placeWindow(this, kOuterBounds);

    Label1 = new quillo::ui::ClickLabel(QStringLiteral(QUILLO_MAKER_URL), this);
    Label1->setFont(quillo::ui::captionFont());
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    Label1->move(216, 8);
    Label1->adjustSize();

    Button1 = new quillo::ui::PushButton("Spoof", this);
    Button1->setGeometry(576, 32, 75, 25);
    ComboBox1->setGeometry(8, 32, 561, 21);
    ComboBox1->setCursor(Qt::ArrowCursor);
    // No label beside it to name it; its text field is named alike, as it takes the typing.
    ComboBox1->setAccessibleName("Spoof entries");
    ComboBox1->lineEdit()->setAccessibleName("Spoof entries");
    Button2 = new quillo::ui::PushButton("Add", this);
    Button2->setGeometry(226, 64, 75, 25);
    Button3 = new quillo::ui::PushButton("Edit", this);
    Button3->setGeometry(314, 64, 75, 25);
    Button4 = new quillo::ui::PushButton("Delete", this);
    Button4->setGeometry(402, 64, 75, 25);
    cmdAddMany = new quillo::ui::PushButton("Add Many", this);
    cmdAddMany->setGeometry(144, 64, 75, 25);

    // Tab goes round Spoof, the drop-down, Add, Edit, Delete and Add Many, and from Add Many
    // back to Spoof; the label takes no focus.
    QWidget* const tabCycle[] = {Button1, ComboBox1,  Button2, Button3,
                                 Button4, cmdAddMany, Button1};
    for (size_t i = 1; i < std::size(tabCycle); ++i) setTabOrder(tabCycle[i - 1], tabCycle[i]);
    Button1->setFocus();
}

void TForm1::connectHandlers() {
    using quillo::ui::handled;
    connect(Button1, &QPushButton::clicked, this, handled([this] { Button1Click(Button1); }));
    connect(Button2, &QPushButton::clicked, this, handled([this] { Button2Click(Button2); }));
    connect(Button3, &QPushButton::clicked, this, handled([this] { Button3Click(Button3); }));
    connect(Button4, &QPushButton::clicked, this, handled([this] { Button4Click(Button4); }));
    connect(cmdAddMany, &QPushButton::clicked, this,
            handled([this] { cmdAddManyClick(cmdAddMany); }));
    connect(Label1, &quillo::ui::ClickLabel::clicked, this,
            handled([this] { Label1Click(Label1); }));
    connect(ComboBox1, &QComboBox::activated, this, [this] { prestartHelper(); });
}

// The file is read at the first activation only: Qt activates the window again each time it
// gets the focus back (after a dialog or a message box, or from another application). A window
// closed for the session's end reads nothing any more.
bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_ && !closedForSession_) {
        activated_ = true;
        runHandler([this] { FormActivate(this); });
    }
    return QWidget::event(event);
}

// The close is refused until the save has succeeded: when it raises, the message is shown
// and the window stays open, and a later close tries again.
void TForm1::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (runHandler([this] { FormClose(this); })) event->accept();
}

bool TForm1::saveForSession() {
    return unattended([this] { SaveSpoofs(); });
}

// The window is hidden rather than closed: the close may be under way already, in the message
// box of a save that failed, and Qt sends no second close event then.
bool TForm1::closeForSession() {
    closedForSession_ = true;
    const bool saved = unattended([this] { FormClose(this); });
    hide();
    return saved;
}

bool TForm1::unattended(const std::function<void()>& save) {
    const QScopedValueRollback<bool> toStandardError(unattended_, true);
    try {
        save();
        return true;
    } catch (const std::exception& error) {
        const std::string text =
            quillo::ui::toBytes(quillo::ui::errorText(quillo::ui::toText(error.what())));
        std::fprintf(stderr,
                     "quillo: %s The entries were not saved, and spoofs.txt keeps what it held.\n",
                     text.c_str());
        return false;
    }
}

void TForm1::FormActivate(QObject*) { LoadSpoofs(); }

void TForm1::FormClose(QObject*) { SaveSpoofs(); }

// The entry is read and the request built at the press; the launch goes on from the event loop,
// and its outcome comes back later through spoofOutcome (an error as the same message box).
void TForm1::Button1Click(QObject*) {
    if (ComboBox1->currentIndex() < 0) return;
    const quillo::SpoofRequest request =
        quillo::spoofRequestFor(catalogue_.selectedTarget(), catalogue_.selectedReferrer());
    launcher_->open(request.target, request.referrer,
                    [this](qint64 pid, const QString& error) { spoofOutcome(pid, error); });
}

void TForm1::spoofOutcome([[maybe_unused]] qint64 pid, const QString& error) {
    if (!error.isEmpty() && isVisible())
        quillo::ui::showException(quillo::QuilloError(error.toStdString()));
    else if (!error.isEmpty())
        std::fprintf(stderr, "quillo: %s\n", error.toLocal8Bit().constData());
#ifdef QUILLO_TEST_HOOKS
    else
        emit browserStarted(pid);
    emit spoofEnded();
#endif
}

// A user who chooses an entry is likely to spoof it: the helper is started now, so that the
// press finds it ready. A failure here is not shown; the spoof itself reports it.
void TForm1::prestartHelper() { launcher_->prestart(); }

void TForm1::Button2Click(QObject*) {
    EditMode = false;
    frmAddEdit->exec();
}

void TForm1::Button3Click(QObject*) {
    if (ComboBox1->currentIndex() < 0) return;
    EditMode = true;
    frmAddEdit->exec();
}

void TForm1::Button4Click(QObject*) {
    if (ComboBox1->currentIndex() < 0) return;
    catalogue_.deleteSelected();
}

void TForm1::cmdAddManyClick(QObject*) { FrmAddMany->exec(); }

void TForm1::Label1Click(QObject*) {
    QDesktopServices::openUrl(QUrl(QStringLiteral(QUILLO_MAKER_URL)));
}

std::string TForm1::StripQuery(const std::string& text) const { return quillo::StripQuery(text); }

// After the load's own message, if any: a list written on Linux reads as a few entries that hold
// line feeds, and the user is told which, and how to convert the file.
void TForm1::LoadSpoofs() {
    tell(spoofFile_.load(catalogue_));
    const QString lineFeeds = quillo::ui::lineFeedNotice(catalogue_);
    if (!lineFeeds.isEmpty())
        quillo::ui::showMessage(this, MessageKind::Information, "Information", lineFeeds);
}

void TForm1::SaveSpoofs() { tell(spoofFile_.save(catalogue_, StrHolder1.Strings)); }

// An empty message is none.
void TForm1::tell(const std::string& message) {
    if (message.empty()) return;
    if (unattended_)
        std::fprintf(stderr, "quillo: %s\n", message.c_str());
    else
        quillo::ui::showMessage(this, MessageKind::Information, "Information",
                                QFile::decodeName(message.c_str()));
}
