// Any text pasted into the Add Many URL box: every line is read without its line break, at
// most 4,096 characters long, and there is never more than one line per line break plus one.
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdint>
#include <cstdlib>

#include "ui/AddMany.h"
#include "ui/text_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "add_many_lines_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)application;
    static QPlainTextEdit* box = new QPlainTextEdit;

    const QString text = quillo::ui::toText(std::string(reinterpret_cast<const char*>(data), size));
    box->setPlainText(text);
    const std::vector<QString> lines = urlLines(*box);
    const qsizetype breaks =
        text.count('\n') + text.count('\r') + text.count(QChar(0x2028)) + text.count(QChar(0x2029));
    if (static_cast<qsizetype>(lines.size()) > breaks + 1) std::abort();
    for (const QString& line : lines) {
        if (line.size() > 2 * kMaxUrlLineCharacters) std::abort();
        if (line.toUcs4().size() > kMaxUrlLineCharacters) std::abort();
        if (line.contains('\n') || line.contains(QChar(0x2028)) || line.contains(QChar(0x2029)))
            std::abort();
    }
    return 0;
}
