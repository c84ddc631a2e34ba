/*
 * Turns the words after the command word into the words the command's own parser reads.
 * prepareInvocation takes out the options every command shares: -h and -z, and, for commands that
 * take paths, "--", -0 and --files-from. The command's other words are kept in order with their
 * values. Each --files-from list is read through readPathList at the place it was given. The
 * result is the command's options, then "--" and all the paths.
 */
#include "Invocation.h"

#include "Output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace quorvel::cli {

namespace {

constexpr std::string_view kFilesFrom = "--files-from";

// An option takes a value when its row in the command's table names one; the value is then the
// next word.
bool takesValue(const Command& command, std::string_view word) {
    for (const CommandOption& option : command.options)
        if (option.value != nullptr && word == option.name) return true;
    return false;
}

std::optional<Invocation> usageError(const Command& command, const std::string& why) {
    std::fprintf(stderr, "quorvel-cli %s: %s\n", command.name, why.c_str());
    printUsage(command.name);
    return std::nullopt;
}

// One word of the paths: a path, or a list to read in its place.
struct PathWord {
    std::string text;
    bool list = false;
};

// Closes the descriptor when readPathList returns, but only when it was opened there. Standard
// input is not owned and stays open.
class Descriptor {
public:
    explicit Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~Descriptor() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

}  // namespace

bool readPathList(const std::string& name, bool nulSeparated, std::vector<std::string>& paths, std::string& why) {
    const bool standardInput = name == "-";
    // Escaped as for stderr, where every message that uses it goes.
    const std::string shown = standardInput ? std::string("standard input") : "'" + shownName(name, stderr) + "'";
    const Descriptor fd(standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY),
                        !standardInput);
    if (fd.get() < 0) {
        why = "cannot read " + shown + ": " + std::strerror(errno);
        return false;
    }
    // A device other than a terminal or /dev/null (/dev/zero) never ends.
    struct stat st {};
    const bool looked = ::fstat(fd.get(), &st) == 0;
    // The character device with major 1 and minor 3, the null device on Linux, reads as empty and
    // is let through.
    const bool null = S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
    if (!looked ||
        !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || null || ::isatty(fd.get()) == 1)) {
        why = "cannot read " + shown + ": not a regular file, a pipe or a terminal";
        return false;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::string path;
    // Counts every separator, empty lines included. Example: in "a\n\nb", b is entry 3.
    std::uint64_t entry = 1;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = "cannot read " + shown + ": " + std::strerror(errno);
            return false;
        }
        for (ssize_t k = 0; k < got; ++k) {
            const char c = buffer[k];
            if (c == separator) {
                // Empty entries, from a blank line or two separators in a row, are dropped.
                if (!path.empty()) paths.push_back(std::move(path));
                path.clear();
                ++entry;
                continue;
            }
            // Without -0 a NUL cannot be part of a path. With -0 a NUL is the separator and is
            // handled above.
            if (c == '\0') {
                why = shown + " holds a NUL byte in line " + std::to_string(entry) +
                      ": give -0 to read a NUL-separated list";
                return false;
            }
            // No path the system takes is longer; a list without separators is no list.
            if (path.size() >= PATH_MAX) {
                why = shown + ": path " + std::to_string(entry) + " is longer than " + std::to_string(PATH_MAX) +
                      " bytes" + (nulSeparated ? "" : " (give -0 for a NUL-separated list)");
                return false;
            }
            // The length check comes before the append, so a path of exactly PATH_MAX bytes is
            // kept and one more byte fails.
            path += c;
        }
        // A read of 0 bytes scans nothing, so the loop ends only at end of input.
        if (got == 0) break;
    }
    // A last path without a separator after it still counts. Paths are appended after those
    // already in the vector, and on failure the ones found so far stay there.
    if (!path.empty()) paths.push_back(std::move(path));
    return true;
}

std::optional<Invocation> prepareInvocation(const Command& command, int argc, char** argv) {
    OutputStyle& style = outputStyle();
    const bool takesPaths = command.operands != nullptr;
    Invocation call;
    std::vector<std::string> options;
    std::vector<PathWord> pathWords;
    bool nulSeparated = false;
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool option = !operandsOnly && arg.size() >= 2 && arg[0] == '-';
        if (!option) {
            // A command without paths gets its non-option words, and "--", passed back as its own
            // options.
            if (takesPaths)
                pathWords.push_back({std::string(arg)});
            else
                options.emplace_back(arg);
        } else if (arg == "--") {
            if (takesPaths)
                operandsOnly = true;
            else
                options.emplace_back(arg);
        } else if (arg == "-h" || arg == "--help") {
            call.help = true;
        } else if (arg == "-z" || arg == "--zero") {
            // Set in the shared style at once, even if a later word is a usage error.
            style.zero = true;
        } else if (takesPaths && (arg == "-0" || arg == "--null")) {
            nulSeparated = true;
        } else if (takesPaths && arg == kFilesFrom) {
            if (i + 1 >= argc) {
                // The help still answers a call that also has this mistake.
                if (call.help) break;
                return usageError(command, "option --files-from needs a file");
            }
            pathWords.push_back({argv[++i], true});
        } else if (takesPaths && arg.starts_with(kFilesFrom) && arg[kFilesFrom.size()] == '=') {
            pathWords.push_back({std::string(arg.substr(kFilesFrom.size() + 1)), true});
        } else {
            options.emplace_back(arg);
            if (!takesValue(command, arg)) continue;
            // Missing here, the value would be the "--" before the paths.
            if (i + 1 >= argc) {
                if (call.help) break;
                return usageError(command, "option " + std::string(arg) + " needs a value");
            }
            // The value is taken as it stands, even when it starts with a dash.
            options.emplace_back(argv[++i]);
        }
    }
    // When help is asked for, no list is read and no later check applies.
    if (call.help) return call;

    std::vector<std::string> paths;
    bool standardInputRead = false;
    for (PathWord& word : pathWords) {
        if (!word.list) {
            paths.push_back(std::move(word.text));
            continue;
        }
        // Set even when the list yields no path, so an empty list is not a usage error later.
        style.listGiven = true;
        if (word.text.empty()) return usageError(command, "option --files-from needs a file");
        if (word.text == "-") {
            // Standard input can be read only once.
            if (standardInputRead) return usageError(command, "--files-from - given twice");
            standardInputRead = true;
        }
        if (std::string why; !readPathList(word.text, nulSeparated, paths, why)) return usageError(command, why);
    }
    if (nulSeparated && !style.listGiven) return usageError(command, "-0 goes with --files-from");

    call.words = std::move(options);
    // Example: "--text x a --files-from l", with l holding b and c, gives "--text x -- a b c".
    // With no paths, no "--" is added.
    if (!paths.empty()) {
        call.words.reserve(call.words.size() + 1 + paths.size());
        call.words.emplace_back("--");
        for (std::string& path : paths) call.words.push_back(std::move(path));
    }
    return call;
}

}  // namespace quorvel::cli
