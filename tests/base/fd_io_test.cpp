#include "base/fd_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/fd.h"

namespace quillo::test {
namespace {

void onAlarm(int) {}

// A timer that interrupts the calls under way, every millisecond, for as long as it lives.
class Interruptions {
public:
    Interruptions() {
        struct sigaction action {};
        action.sa_handler = onAlarm;  // no SA_RESTART: a blocked call returns early
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &previous_);
        const itimerval every{{0, 1000}, {0, 1000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Interruptions() {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }

private:
    struct sigaction previous_ {};
};

// Through a pipe far smaller than the text, interrupted all along: each write and read is
// short or interrupted many times, and every byte still arrives once, in order.
TEST(FdIo, EveryByteGoesThroughShortAndInterruptedCalls) {
    std::string text(16 * 1024 * 1024, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 4096);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Fd readEnd(ends[0]), writeEnd(ends[1]);

    std::string received;
    std::size_t reads = 0;
    bool readWhole = false;
    Interruptions interruptions;
    std::thread reader(
        [&] { readWhole = readAll(readEnd.get(), received, [&](std::string_view) { ++reads; }); });
    const bool written = writeAll(writeEnd.get(), text);
    writeEnd.reset();
    reader.join();

    EXPECT_TRUE(written);
    EXPECT_TRUE(readWhole);
    EXPECT_GT(reads, 1u);
    EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size();
}

TEST(FdIo, AWriteToAClosedPipeFailsWithItsError) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Fd readEnd(ends[0]), writeEnd(ends[1]);
    readEnd.reset();
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    errno = 0;
    EXPECT_FALSE(writeAll(writeEnd.get(), "lost"));
    EXPECT_EQ(errno, EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace quillo::test
