#include "data/DataLog.h"

#if defined(ARVEX_DATA_APP)

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace DataLog {

namespace {
std::atomic<Writer> gWriter{nullptr};
const auto gStart = std::chrono::steady_clock::now();
} // namespace

void SetWriter(Writer aWriter) { gWriter = aWriter; }

void Write(const char* aFormat, ...) {
    Writer writer = gWriter;
    if (!writer)
        return;
    va_list args;
    va_start(args, aFormat);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, aFormat, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), aFormat, args);
        line.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    writer(line);
}

std::uint64_t TickMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gStart).count());
}

} // namespace DataLog

#endif
