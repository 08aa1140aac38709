#include "browse/spoof_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/quillo_error.h"

namespace quillo::test {
namespace {

using namespace std::string_literals;

TEST(SpoofTarget, IsEncodedOnceAndGetsASchemeWhenItHasNone) {
    struct Case {
        std::string target;
        std::string prepared;
    };
    // Existing escapes such as %C3%A9 stay as they are, and non-ASCII bytes become %XX whether
    // UTF-8 or single-byte. An empty target stays empty, and about: and data: addresses pass
    // unchanged.
    const std::vector<Case> cases = {
        {"https://t.example/p?a=1&b=2#top", "https://t.example/p?a=1&b=2#top"},
        {"", ""},
        {"www.example.com/page", "http://www.example.com/page"},
        {"127.0.0.1:8080/p", "http://127.0.0.1:8080/p"},
        {"about:blank", "about:blank"},
        {"data:text/html,hi", "data:text/html,hi"},
        {"https://bücher.example/straße?q=ä", "https://b%C3%BCcher.example/stra%C3%9Fe?q=%C3%A4"},
        // A spoofs.txt written in a Windows code page: the byte itself, encoded.
        {"http://t.example/caf\xe9", "http://t.example/caf%E9"},
        {"http://t.example/%C3%A9", "http://t.example/%C3%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(prepareSpoofTarget(c.target), c.prepared) << c.target;
}

TEST(SpoofTarget, RefusesLineBreaksAndNul) {
    // The s suffix builds std::string literals, which keep the embedded NUL that a plain char
    // pointer would end at.
    for (const std::string& target : {"http://t.example/\r\nX-Evil: 1"s, "http://t.example/\n"s,
                                      "\rhttp://t.example/"s, "http://t.example/\0tail"s}) {
        try {
            prepareSpoofTarget(target);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted " << target;
        } catch (const QuilloError& e) {
            EXPECT_STREQ(e.what(),
                         "The target address holds a line break or a NUL character, so it cannot "
                         "be opened");
        }
    }
}

}  // namespace
}  // namespace quillo::test
