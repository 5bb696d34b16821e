#pragma once

namespace brenlow::utils {

// Base of the streamer's long-lived parts: never copied.
class NonCopyable {
public:
    NonCopyable() = default;
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
    virtual ~NonCopyable() = default;
};

} // namespace brenlow::utils
