#pragma once
// Named mutexes between processes of one user: an flock on a lock file named
// after the mutex in $XDG_RUNTIME_DIR (or a private folder under /tmp).
// "Exists" means that some process holds it.

#include <QString>
#include <memory>

class TNamedMutex {
public:
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // Takes the mutex; null when another holder has it (or the lock file cannot be made).
    static std::unique_ptr<TNamedMutex> TryAcquire(const QString& name);
    // True when some process (this one included) holds the mutex.
    static bool Exists(const QString& name);
    // The lock file that stands for the name.
    static QString LockFilePath(const QString& name);

private:
    explicit TNamedMutex(int fd) : FFd(fd) {}
    int FFd;
};
