#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "tests/support/child_processes.h"
#include "tests/support/headless_weston.h"

namespace quillo::test {

// The compositor the tests run under, started by main() before the application.
HeadlessWeston* compositor = nullptr;

}  // namespace quillo::test

// Quillo's windows on Qt's Wayland platform, under a headless weston started before the
// application, as a GNOME Wayland session would have it; no X display at all.
int main(int argc, char** argv) {
    quillo::test::adoptOrphans();
    auto weston = std::make_unique<quillo::test::HeadlessWeston>();
    quillo::test::compositor = weston.get();
    weston->exportToEnvironment();
    qputenv("QT_QPA_PLATFORM", "wayland");
    int status = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
