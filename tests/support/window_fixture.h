#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "ui/message_boxes.h"

namespace quillo::test {

// How long a test waits for a window to be shown or activated: an upper bound for a slow,
// busy machine, never a measure.
constexpr int kWindowWaitMs = 30000;

// Runs each test in a fresh working folder with the three windows created as at start-up,
// and records the message boxes instead of showing them.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the main window and waits for its first activation (which reads spoofs.txt).
    void showMainWindow();
    // The entries as "description|target|referrer", in catalogue order.
    std::vector<std::string> entries();
    std::string spoofFile() const;
    void writeSpoofFile(const std::string& bytes) const;
    // Closes the main window as the user would; returns whether it closed.
    bool closeMainWindow();
    // Opens a modal dialog with `open` and, once it is shown, runs `whileOpen`; a dialog
    // still open afterwards is closed, so a test never hangs.
    void withModalDialog(const std::function<void()>& open,
                         const std::function<void(QWidget* dialog)>& whileOpen);

    struct Message {
        quillo::ui::MessageKind kind;
        QString caption;
        QString text;
    };
    std::vector<Message> messages;

    TempFolder folder;

private:
    std::string previousFolder_;
    quillo::ui::MessageSink previousSink_;
};

}  // namespace quillo::test
