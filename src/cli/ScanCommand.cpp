/*
 * Lists the files under each folder operand for the scan command. A FolderScan walks one folder
 * with the ScanState filter, which defaults to "*.txt", and hands each path to PrintingSink. The
 * sink gathers paths into large stdout writes and names each unreadable folder on stderr. One file
 * system and one sink serve all folders in operand order. The exit status is 2 for usage errors, 1
 * if a folder was unreadable or output was lost, and 0 otherwise.
 */
#include "Commands.h"

#include "Output.h"
#include "PosixFileSystem.h"
#include "ScanFolder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorvel::cli {

namespace {

// Paths go out in large writes; unreadable folders are named once each on stderr.
class PrintingSink : public ScanSink {
public:
    // Destroying the sink writes whatever is still buffered.
    ~PrintingSink() override { flush(); }
    void found(const std::string& path) override {
        appendName(out_, path);
        // With the zero output style, paths end in NUL, so names that contain newlines stay
        // separable.
        out_ += outputStyle().zero ? '\0' : '\n';
        // kChunk is 1 << 18, that is 262144 bytes; the buffer is written out once it reaches that
        // size.
        if (out_.size() >= kChunk) flush();
    }
    bool pump() override { return true; }
    void unreadable(const std::string& folder, int error) override {
        // A folder that has already been named is skipped, so each one is reported once however
        // often the scan meets it.
        if (!named_.insert(folder).second) return;
        // Buffered paths are written first, so this stderr line comes after the paths found before
        // it.
        flush();
        putLine(stderr, "quorvel-cli scan: cannot read '" + shownName(folder, stderr) + "': " + std::strerror(error));
    }
    void flush() {
        // A short write is recorded, not retried, and the buffer is dropped either way.
        if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) writeFailed_ = true;
        out_.clear();
    }
    bool anyUnreadable() const { return !named_.empty(); }
    bool writeFailed() const { return writeFailed_; }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;
    std::string out_;
    std::unordered_set<std::string> named_;
    bool writeFailed_ = false;
};

int usageError(const std::string& why) {
    std::fprintf(stderr, "quorvel-cli scan: %s\n", why.c_str());
    printUsage("scan");
    return 2;
}

}  // namespace

// Every path "添加目录" would add for each folder, one per line, in the same order.
int runScan(int argc, char** argv) {
    // Starts with the pattern "*.txt". --pattern may be given more than once, and the last one
    // wins.
    ScanState state{"*.txt", false};
    std::vector<std::string> folders;
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            folders.emplace_back(arg);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (arg == "--pattern") {
            if (i + 1 >= argc) return usageError("option --pattern needs a value");
            state.filter = argv[++i];
        } else if (arg.starts_with("--pattern=")) {
            // substr(10) drops the ten characters of "--pattern=".
            state.filter = std::string(arg.substr(10));
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (folders.empty() && !outputStyle().listGiven) return usageError("no folder given");
    (void)settleFirst("scan", false);

    PosixFileSystem files;
    PrintingSink sink;
    for (const std::string& folder : folders) {
        // Each folder gets a fresh FolderScan that shares the file system, state and sink. Its
        // result is ignored because unreadable folders already reach the sink.
        FolderScan scan(files, state, sink);
        (void)scan.run(folder);
    }
    // Writes the last partial chunk before stdout is flushed and checked.
    sink.flush();
    // A lost line (a full disk, a closed pipe) must not pass for a complete listing.
    const bool written = !sink.writeFailed() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    return written && !sink.anyUnreadable() ? 0 : 1;
}

}  // namespace quorvel::cli
