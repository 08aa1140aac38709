// Times the catalogue's paths through the real windows (offscreen): one measurement per run,
// printed as "<figure> <milliseconds> <peak resident KiB>". bench/run.sh runs it repeatedly
// in fresh processes and takes medians.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/spoof_data.h"
#include "ui/AddMany.h"
#include "ui/Unit1.h"
#include "ui/message_boxes.h"
#include "ui/windows.h"

namespace {

long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void report(const char* figure, qint64 nanoseconds) {
    std::printf("%s %.3f %ld\n", figure, nanoseconds / 1e6, peakKiB());
}

// From the first activation to every entry in the drop-down.
void load(int entries) {
    writeFile("spoofs.txt", quillo::bench::realisticSpoofFile(entries));
    QElapsedTimer timer;
    timer.start();
    Form1->show();
    Form1->activateWindow();
    while (Form1->ComboBox1->count() < entries || !Form1->isActiveWindow())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    report("load", timer.nsecsElapsed());
}

// The close's save, flush to disk included.
void save(int entries) {
    writeFile("spoofs.txt", quillo::bench::realisticSpoofFile(entries));
    Form1->show();
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1)) std::exit(4);
    QElapsedTimer timer;
    timer.start();
    Form1->FormClose(Form1);
    report("save", timer.nsecsElapsed());
}

// "Add" pressed to the dialog closed, for pasted lines.
void addMany(int lines) {
    writeFile("spoofs.txt", "");
    Form1->show();
    if (!QTest::qWaitForWindowActive(Form1)) std::exit(4);
    FrmAddMany->RichUrls->setPlainText(
        QString::fromStdString(quillo::bench::realisticUrlList(lines)));
    FrmAddMany->show();
    if (!QTest::qWaitForWindowExposed(FrmAddMany)) std::exit(4);
    QElapsedTimer timer;
    timer.start();
    FrmAddMany->Add->click();
    while (FrmAddMany->isVisible()) QCoreApplication::processEvents();
    report("addmany", timer.nsecsElapsed());
    if (Form1->ComboBox1->count() != lines) std::exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_bench load|save|addmany|empty COUNT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char folder[] = "/tmp/quillo-bench-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 1;
    QApplication application(argc, argv);
    quillo::ui::setMessageSink([](auto, const QString&, const QString&) {});
    createWindows();

    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    if (mode == "load")
        load(count);
    else if (mode == "save")
        save(count);
    else if (mode == "addmany")
        addMany(count);
    else if (mode == "empty")
        load(0);
    else
        return 2;

    destroyWindows();
    std::system((std::string("rm -rf ") + folder).c_str());
    return 0;
}
