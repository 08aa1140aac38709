// Times the catalogue's paths through the real windows (offscreen): one measurement per run,
// printed as "<figure> <milliseconds> <peak resident KiB>". bench/run.sh runs it repeatedly
// in fresh processes and takes medians.
#include <sys/resource.h>
#include <sys/stat.h>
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

// The close's save after one entry was added: the check for an outside change, the write and
// the flush to disk.
void save(int entries) {
    const std::string bytes = quillo::bench::realisticSpoofFile(entries);
    writeFile("spoofs.txt", bytes);
    Form1->show();
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1)) std::exit(4);
    Form1->catalogue().appendEntry("added", "https://added.example/", "https://ref.example/");
    QElapsedTimer timer;
    timer.start();
    Form1->FormClose(Form1);
    report("save", timer.nsecsElapsed());
    struct stat after;
    if (::stat("spoofs.txt", &after) != 0 || static_cast<size_t>(after.st_size) <= bytes.size())
        std::exit(3);  // not written: the figure would not be this one
}

// The close when nothing changed: the text is made and found to be what the file holds.
void closeUnchanged(int entries) {
    const std::string bytes = quillo::bench::realisticSpoofFile(entries);
    writeFile("spoofs.txt", bytes);
    struct stat before;
    if (::stat("spoofs.txt", &before) != 0) std::exit(4);
    Form1->show();
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1)) std::exit(4);
    QElapsedTimer timer;
    timer.start();
    Form1->FormClose(Form1);
    report("close", timer.nsecsElapsed());
    struct stat after;
    if (::stat("spoofs.txt", &after) != 0 || after.st_ino != before.st_ino ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        std::exit(3);  // written after all: the figure would not be this one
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
        std::fprintf(stderr, "usage: ui_bench load|save|close|addmany|empty COUNT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char folder[] = "/tmp/quillo-bench-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 1;
    QApplication application(argc, argv);
    quillo::ui::setMessageSink([](auto, const QString&, const QString&) {});
    createMainWindow();
    createDialogs();

    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    if (mode == "load")
        load(count);
    else if (mode == "save")
        save(count);
    else if (mode == "close")
        closeUnchanged(count);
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
