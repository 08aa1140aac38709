// Writes Quillo's installed icons from the drawing the window icon is painted from:
//   icon_export FOLDER   ->  FOLDER/quillo.svg, FOLDER/quillo-48.png, FOLDER/quillo-256.png
#include <QFile>
#include <QString>
#include <cstdio>

#include "ui/app_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_export FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QFile svg(folder + "/quillo.svg");
    bool written = svg.open(QIODevice::WriteOnly) && svg.write(quillo::ui::appIconSvg()) > 0;
    for (int size : {48, 256})
        written = written && quillo::ui::appIconImage(size).save(
                                 folder + QString("/quillo-%1.png").arg(size), "PNG");
    if (!written) {
        std::fprintf(stderr, "icon_export: cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
