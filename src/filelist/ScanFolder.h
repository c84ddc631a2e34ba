#pragma once

#include "FileSystem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorvel {

// What every scan of one window shares, nested scans included: the pattern of the running
// scan (ScanFilter), read again in every folder, and the cancel flag (ScanCancelFlag),
// tested at the start of every folder.
struct ScanState {
    std::string filter;
    bool cancelled = false;
};

// Where a scan's findings go.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // A matching file: the folder text, a "/" when missing, then the name.
    virtual void found(const std::string& path) = 0;
    // Between two items; other commands may run inside. False: stop at once.
    virtual bool pump() = 0;
    // A folder that could not be listed; the scan goes on without it.
    virtual void unreadable(const std::string& /*folder*/, int /*error*/) {}
};

// A wildcard pattern as the scans match it: '*' any run of bytes, '?' one character, every
// other byte itself with ASCII letters in either case; the whole name must match.
class NamePattern {
public:
    explicit NamePattern(std::string_view pattern = {});
    bool matches(std::string_view name) const;

private:
    std::string pattern_;  // ASCII letters folded to lower case
    std::string suffix_;   // for the common "*.ext": what the name must end with
    bool suffixOnly_ = false;
};

// ScanFolder: one walk of a folder tree, depth first. In each folder the matching files come
// first, then the subfolders, each finished before the next begins; within a folder names
// come in byte order. Folders whose name begins with "." are not entered, links to folders
// are never followed (FileSystem lists them as neither), and a folder that cannot be listed
// is left out. One object per scan: a scan started inside another has its own.
class FolderScan {
public:
    FolderScan(FileSystem& files, ScanState& state, ScanSink& sink) : files_(files), state_(state), sink_(sink) {}

    // Folders never entered, by their full path without a trailing "/" (the mount points of
    // other volumes, for a search that stays on one volume).
    void setBoundaries(std::unordered_set<std::string> boundaries) { boundaries_ = std::move(boundaries); }

    // Scans folder. False when the sink asked to stop.
    bool run(const std::string& folder);

private:
    void scan(std::size_t depth);
    const NamePattern& pattern();

    FileSystem& files_;
    ScanState& state_;
    ScanSink& sink_;
    std::unordered_set<std::string> boundaries_;
    bool stopped_ = false;
    std::string path_;                              // the folder in hand, then each of its names
    std::vector<std::vector<FolderEntry>> levels_;  // one listing per depth, reused
    std::string compiledFilter_;
    NamePattern compiled_;
    bool compiledOnce_ = false;
};

}  // namespace quorvel
