#include "ScanFolder.h"

#include <algorithm>

namespace quorvel {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Classic two-pointer wildcard match with backtracking to the last '*'; linear for the
// patterns people use.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            ++n;
            while (n < name.size() && isContinuation(name[n])) ++n;
        } else if (p < pattern.size() && pattern[p] == lower(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) {
    pattern_.reserve(pattern.size());
    for (char c : pattern) pattern_ += lower(c);
    // As on the file systems this comes from, "*.*" takes every name, with a dot or without.
    if (pattern_ == "*.*") pattern_ = "*";
    // "*.txt" and the like: a suffix test, with no '*' or '?' after the first '*'.
    if (pattern_.size() >= 1 && pattern_[0] == '*' && pattern_.find_first_of("*?", 1) == std::string::npos) {
        suffix_ = pattern_.substr(1);
        suffixOnly_ = true;
    }
}

bool NamePattern::matches(std::string_view name) const {
    if (suffixOnly_) {
        if (name.size() < suffix_.size()) return false;
        const std::string_view tail = name.substr(name.size() - suffix_.size());
        for (std::size_t i = 0; i < tail.size(); ++i)
            if (lower(tail[i]) != suffix_[i]) return false;
        return true;
    }
    return wildcardMatch(pattern_, name);
}

const NamePattern& FolderScan::pattern() {
    // A scan started meanwhile may have replaced the filter; the next folder uses the new one.
    if (!compiledOnce_ || compiledFilter_ != state_.filter) {
        compiledFilter_ = state_.filter;
        compiled_ = NamePattern(compiledFilter_);
        compiledOnce_ = true;
    }
    return compiled_;
}

bool FolderScan::run(const std::string& folder) {
    stopped_ = false;
    path_ = folder;
    if (!folder.empty()) {
        scan(0);
    } else {
        // No folder at all (no volume chosen): nothing to list, and never the root by accident.
        if (!sink_.pump()) stopped_ = true;
    }
    return !stopped_;
}

void FolderScan::scan(std::size_t depth) {
    if (!sink_.pump()) {
        stopped_ = true;
        return;
    }
    if (state_.cancelled) return;
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    std::vector<FolderEntry>& entries = levels_[depth];
    if (const int error = files_.listFolder(path_, entries); error != 0) {
        entries.clear();
        sink_.unreadable(path_, error);
    }
    const NamePattern& match = pattern();

    // Matching files first, then folders; each part in byte order of the names.
    const auto filesEnd = std::partition(entries.begin(), entries.end(), [&](const FolderEntry& e) {
        return e.kind == FolderEntry::Kind::File && match.matches(e.name);
    });
    const auto foldersEnd = std::partition(filesEnd, entries.end(),
                                           [](const FolderEntry& e) { return e.kind == FolderEntry::Kind::Folder; });
    const auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
    std::sort(entries.begin(), filesEnd, byName);
    std::sort(filesEnd, foldersEnd, byName);
    const std::size_t files = static_cast<std::size_t>(filesEnd - entries.begin());
    const std::size_t folders = static_cast<std::size_t>(foldersEnd - filesEnd);

    const std::size_t folderLength = path_.size();
    if (path_.empty() || path_.back() != '/') path_ += '/';
    const std::size_t base = path_.size();

    if (!sink_.pump()) {
        stopped_ = true;
    }
    // levels_ may grow in a nested call: index, never hold a reference across one.
    for (std::size_t i = 0; i < files && !stopped_; ++i) {
        if (!sink_.pump()) {
            stopped_ = true;
            break;
        }
        path_.resize(base);
        path_ += levels_[depth][i].name;
        sink_.found(path_);
    }
    for (std::size_t i = files; i < files + folders && !stopped_; ++i) {
        if (!sink_.pump()) {
            stopped_ = true;
            break;
        }
        const std::string& name = levels_[depth][i].name;
        if (name.front() == '.') continue;
        path_.resize(base);
        path_ += name;
        if (!boundaries_.empty() && boundaries_.contains(path_)) continue;
        scan(depth + 1);
    }
    path_.resize(folderLength);
}

}  // namespace quorvel
