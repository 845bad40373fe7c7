#include "replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// The directory part of a path ("." for none) and the name after it.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *directory = ".";
        *name = path;
    } else {
        *directory = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// The renamed entry reaches the disk with its directory.
void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileReplacement::FileReplacement(std::string target, std::string tool, ReplaceOptions options)
    : target_(std::move(target)), tool_(std::move(tool)), options_(options) {}

FileReplacement::~FileReplacement() { Abandon(); }

void FileReplacement::HoldSignals() {
    if (holding_) return;
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
    holding_ = pthread_sigmask(SIG_BLOCK, &ending, &saved_mask_) == 0;
}

// A signal that came meanwhile is delivered here, once nothing is left half done.
void FileReplacement::ReleaseSignals() {
    if (!holding_) return;
    holding_ = false;
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    errno = saved;
}

// TARGET.TOOL-PID.tmp beside the target, for a PID that is no process now.
void FileReplacement::CleanStale() const {
    std::string directory, name;
    SplitPath(target_, &directory, &name);
    const std::string prefix = name + "." + tool_ + "-";
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.size() <= prefix.size() + 4 || found.compare(0, prefix.size(), prefix) != 0 ||
            found.compare(found.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string digits = found.substr(prefix.size(), found.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::strtol(digits.c_str(), nullptr, 10));
        // Our own number: a file of an earlier process that had it, about to be written anew.
        if (pid != ::getpid() && (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)) continue;
        std::string path = directory;
        path += '/';
        path += found;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

bool FileReplacement::Open() {
    Abandon();
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    HoldSignals();
    if (exists && !S_ISREG(st.st_mode)) {
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) ReleaseSignals();
        return file_ != nullptr;
    }
    if (options_.clean_stale) CleanStale();
    temporary_ = target_ + "." + tool_ + "-" + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process of our number: no live writer has this name.
        ::unlink(temporary_.c_str());
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        temporary_.clear();
        ReleaseSignals();
        return false;
    }
    // The replaced file's permissions; a new file has those the process's mask gives.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        Abandon();
        return false;
    }
    return true;
}

bool FileReplacement::Commit() {
    if (file_ == nullptr) {
        errno = EBADF;
        return false;
    }
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int saved = errno;
    if (ok && options_.sync && !temporary_.empty() && ::fsync(fileno(file_)) != 0) {
        // A file system that keeps no disk (a pipe's, some virtual ones) cannot sync: not a
        // failure of the write.
        if (errno != EINVAL && errno != ENOTSUP) {
            ok = false;
            saved = errno;
        }
    }
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    file_ = nullptr;
    if (ok && !temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            ok = false;
            saved = errno;
        } else {
            temporary_.clear();
            if (options_.sync) {
                std::string directory, name;
                SplitPath(target_, &directory, &name);
                SyncDirectory(directory);
            }
        }
    }
    if (!ok) {
        Abandon();
        errno = saved;
        return false;
    }
    ReleaseSignals();
    return true;
}

void FileReplacement::Abandon() {
    const int saved = errno;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    ReleaseSignals();
    errno = saved;
}

}  // namespace host
