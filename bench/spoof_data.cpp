/*
 * Builds synthetic benchmark input from one deterministic url(i). The first output is a spoofs
 * file of "Story i;url;referrer" lines, each ending in CR LF. The second is a list of those URLs,
 * one per line.
 */
#include "bench/spoof_data.h"

namespace quillo::bench {
namespace {

const char* const kSites[] = {"news.example.com", "www.shop.example.org", "blog.example.net",
                              "www.example.co.uk", "forum.example.io"};

std::string url(int i) {
    return std::string("https://") + kSites[i % 5] + "/articles/2026/" + std::to_string(i) +
           "/story.html?id=" + std::to_string(i * 7);
}

}  // namespace

std::string realisticSpoofFile(int entries) {
    std::string text;
    text.reserve(static_cast<size_t>(entries) * 110);
    for (int i = 0; i < entries; ++i) {
        text += "Story " + std::to_string(i) + ";" + url(i) +
                ";https://www.referrer.example/list?p=" + std::to_string(i % 50) + "\r\n";
    }
    return text;
}

std::string realisticUrlList(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += url(i) + "\n";
    return text;
}

}  // namespace quillo::bench
