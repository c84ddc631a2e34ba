#pragma once

#include "PosixFileSystem.h"

#include <cerrno>

#include <functional>
#include <string>
#include <vector>

namespace quorvel::test {

// The real file system, except that the call with a chosen 1-based number fails with a
// chosen error, or every call on a chosen path does. Every call is recorded
// ("move:/a->/b", "copy:...", "remove:/a", "exists:/a", "size:/a", "list:/d", "volume:/a", "stat:/a",
// "lstat:/a", "access:/a", "nameLimit:/d"; a name limit never fails).
class FailingFileSystem : public FileSystem {
public:
    int failCall = 0;           // 0: none
    int failError = EIO;
    std::string failPath;       // every call naming this path fails with failError
    std::vector<std::string> calls;

    bool exists(const std::string& path) override {
        return fails("exists:" + path, path) ? false : real_.exists(path);
    }
    std::int64_t size(const std::string& path) override { return fails("size:" + path, path) ? -1 : real_.size(path); }
    int listFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
        entries.clear();
        return fails("list:" + folder, folder) ? failError : real_.listFolder(folder, entries);
    }
    int copyNoReplace(const std::string& from, const std::string& to) override {
        return fails("copy:" + from + "->" + to, from, to) ? failError : real_.copyNoReplace(from, to);
    }
    int moveNoReplace(const std::string& from, const std::string& to, FileStatus* moved = nullptr) override {
        return fails("move:" + from + "->" + to, from, to) ? failError : real_.moveNoReplace(from, to, moved);
    }
    int remove(const std::string& path) override {
        return fails("remove:" + path, path) ? failError : real_.remove(path);
    }
    // The real answer; with volumeFor, the volume it names instead of the real one.
    std::function<std::uint64_t(const std::string& path)> volumeFor;
    int volumeOf(const std::string& path, std::uint64_t& volume) override {
        if (fails("volume:" + path, path)) return failError;
        const int err = real_.volumeOf(path, volume);
        if (err == 0 && volumeFor) volume = volumeFor(path);
        return err;
    }
    int status(const std::string& path, FileStatus& status) override {
        return fails("stat:" + path, path) ? failError : real_.status(path, status);
    }
    int linkStatus(const std::string& path, FileStatus& status) override {
        return fails("lstat:" + path, path) ? failError : real_.linkStatus(path, status);
    }
    int access(const std::string& path, Access wanted) override {
        return fails("access:" + path, path) ? failError : real_.access(path, wanted);
    }
    long nameLimit(const std::string& folder) override {
        calls.push_back("nameLimit:" + folder);
        return real_.nameLimit(folder);
    }

private:
    bool fails(std::string call, const std::string& path, const std::string& other = {}) {
        calls.push_back(std::move(call));
        const bool byNumber = failCall > 0 && static_cast<int>(calls.size()) == failCall;
        const bool byPath = !failPath.empty() && (path == failPath || other == failPath);
        return byNumber || byPath;
    }

    PosixFileSystem real_;
};

}  // namespace quorvel::test
