#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "ui/form_parts.h"

// The Add Many dialog: one new entry for each line of the URL box, with a shared referrer or
// each line as its own, and the site name or the whole line as the description. It appends to
// the catalogue the main window gives it.
class TFrmAddMany final : public quillo::ui::FormDialog {
    Q_OBJECT
public:
    explicit TFrmAddMany(quillo::Catalogue& catalogue, QWidget* parent = nullptr);

    quillo::ui::PushButton* Add;
    quillo::ui::PushButton* CMDClose;
    QPlainTextEdit* RichUrls;
    QLineEdit* txtref;
    QLabel* Label1;
    QLabel* Label2;
    QCheckBox* ChkRefUrl;
    QMenu* PopupMenu1;
    QAction* Paste1;
    QCheckBox* chkDfull;

    void CMDCloseClick(QObject* Sender);
    void AddClick(QObject* Sender);
    void Paste1Click(QObject* Sender);

private:
    void buildControls();

    quillo::Catalogue& catalogue_;
};

// The longest line of the URL box that is read; the rest of a longer line is dropped.
constexpr int kMaxUrlLineCharacters = 4096;

// The lines of a URL box's text: one per line break (a paragraph break, U+2028 or U+2029),
// less a final empty line; each without its line break, untrimmed, and cut to
// kMaxUrlLineCharacters characters.
std::vector<QString> urlLines(const QPlainTextEdit& box);

extern TFrmAddMany* FrmAddMany;
