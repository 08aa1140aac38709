// The peers of the start-up figure: the smallest Qt Widgets program that shows a window, and
// (with the argument "text") the same window with a label and a button, so that it loads the
// font database before it is shown, as any window with text does.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(655, 92);
    if (argc > 1 && QString(argv[1]) == "text") {
        auto* label = new QLabel("https://quillo.example.org/", &window);
        label->move(216, 8);
        label->adjustSize();
        auto* button = new QPushButton("Spoof", &window);
        button->setGeometry(576, 32, 75, 25);
    }
    window.show();
    return application.exec();
}
