#pragma once
// The zip wrapper keeps one open archive for the whole process: backups and
// restores take this lock for their whole run, so that one archive is
// written or read at a time.

#include <mutex>

class NArchiveLock {
public:
    static std::recursive_mutex& Get()
    {
        static std::recursive_mutex lock;
        return lock;
    }
};
