// The peers of the start-up figure, plain Qt Widgets programs:
//   minimal_window            a bare window (shows no text, so it never loads a font)
//   minimal_window controls   the controls of Quillo's main window in the same places and
//                             fonts: a label, an editable combo box and five buttons
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace {

void addControls(QWidget& window) {
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    window.setFont(font);
    window.setWindowTitle("Quillo v 2.3 - a referrer tool by the Quillo team");

    auto* label = new QLabel("https://quillo.example.org/", &window);
    QFont bold("MS Sans Serif");
    bold.setPixelSize(13);
    bold.setBold(true);
    label->setFont(bold);
    label->move(216, 8);
    label->adjustSize();

    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    combo->setGeometry(8, 32, 561, 21);
    const struct {
        const char* caption;
        int left, top;
    } buttons[] = {{"Spoof", 576, 32},
                   {"Add", 226, 64},
                   {"Edit", 314, 64},
                   {"Delete", 402, 64},
                   {"Add Many", 144, 64}};
    for (const auto& b : buttons)
        (new QPushButton(b.caption, &window))->setGeometry(b.left, b.top, 75, 25);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(655, 92);
    if (argc > 1 && QString(argv[1]) == "controls") addControls(window);
    window.show();
    return application.exec();
}
