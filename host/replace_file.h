// Replacing a file whole or not at all, for the programs of the kit that write files on the
// host (pcxconv, sprmake, framedump) and for the stand-in's captures: the new contents go to a
// temporary file beside the target, which is renamed over it only once complete. A failed or
// interrupted write leaves the target as it was and removes the temporary file.
//
// While a replacement is open the signals that end a program from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) are held back, and they take effect once it is committed or abandoned, so
// such a signal never leaves a partial file or a temporary one. A process killed outright
// (SIGKILL, a power loss) can leave its temporary file: the name carries the writer's process
// number, so no later run collides with it, and a later replacement of the same target by the
// same tool removes those whose process is gone.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

namespace host {

struct ReplaceOptions {
    // The new contents reach the disk before the rename, and the rename before Commit returns,
    // so a power loss leaves the old file or the new one. Captures, which write many files
    // for a run's own use, go without.
    bool sync = true;
    // Temporary files of this tool and target left by killed writers are removed.
    bool clean_stale = true;
};

class FileReplacement {
public:
    // tool names the program in the temporary name: TARGET.TOOL-PID.tmp.
    FileReplacement(std::string target, std::string tool, ReplaceOptions options = {});
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Opens the temporary file, with the permissions of the file it replaces (or those a new file
    // gets). A target that exists and is not a plain file (a device, a pipe) is written in place.
    // False with errno set when it cannot be opened.
    bool Open();
    FILE* File() const { return file_; }
    // Flushes, closes and renames into place. False with errno set (and the target untouched)
    // when any of it fails.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Abandon();

    // The temporary name in use ("" when none, or when writing in place).
    const std::string& Temporary() const { return temporary_; }

private:
    void CleanStale() const;
    void HoldSignals();
    void ReleaseSignals();

    std::string target_;
    std::string tool_;
    ReplaceOptions options_;
    std::string temporary_;
    FILE* file_ = nullptr;
    bool holding_ = false;
    sigset_t saved_mask_{};  // the thread's signal mask before Open
};

}  // namespace host
