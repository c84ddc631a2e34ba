/*
 * Runs the insert command: parse turns its own words into a Request and reads the text from the
 * command line or a file, then runInsert either reports each file's fit without changing it, or
 * inserts the text into every file as one Insertion batch. parse must succeed before anything
 * else, and any half-done earlier run is settled before a file is touched. In a real run the files
 * go into a FileList, all checked. CommandLineText gives the same text and placement for each
 * file, BatchFeedback shows progress and names the file in hand, and a History records the batch.
 * Failures and warnings go to stderr after the batch, and the final status goes to stdout.
 */
#include "BatchFeedback.h"
#include "Commands.h"
#include "LegacyOption.h"
#include "Output.h"

#include "FeedbackPort.h"
#include "FileList.h"
#include "InsertBytes.h"
#include "FailureReasons.h"
#include "FileFailure.h"
#include "InsertControls.h"
#include "InsertFile.h"
#include "History.h"
#include "Insertion.h"
#include "Journal.h"
#include "LegacyCodePage.h"
#include "TextFit.h"
#include "Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

namespace {

// Filled by parse. atEnd and asTyped stay off unless their options appear, so by default the text
// goes at the front and is fitted to each file.
struct Request {
    bool atEnd = false;
    bool asTyped = false;
    bool dryRun = false;
    charset::LegacyCodePage legacy = charset::kDefaultLegacyCodePage;
    std::string text;
    std::vector<std::string> files;
};

// A text file is read whole into memory: bounded, and only from a regular file or a pipe
// (a device such as /dev/zero never ends).
constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// Reads the text file; on failure sets why to a message for the user.
bool readTextFile(const char* path, std::string& out, std::string& why) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = "cannot read '" + std::string(path) + "': " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // A failed fstat is reported the same way as a wrong file type. The descriptor is closed on
    // each early return.
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        why = "cannot read '" + std::string(path) + "': not a regular file or a pipe";
        return false;
    }
    // Built once, so the size check before reading and the one during reading give the same
    // message.
    const std::string tooLarge = "'" + std::string(path) + "' holds more than 64 MiB; the text may be at most 64 MiB";
    // Only a regular file has a size to check up front; a pipe is checked as its bytes arrive.
    // Example: a 67,108,865-byte file is refused here unread.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxTextFileBytes) {
        ::close(fd);
        why = tooLarge;
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = "cannot read '" + std::string(path) + "': " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        // Checked before appending, so out never passes 67,108,864 bytes, even for a pipe or a
        // file that grows while it is read.
        if (out.size() + static_cast<std::size_t>(got) > kMaxTextFileBytes) {
            why = tooLarge;
            ::close(fd);
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

// Prints why with the insert usage and gives 2 for the caller to return as the exit status.
int usageError(const std::string& why) {
    std::fprintf(stderr, "quorvel-cli insert: %s\n", why.c_str());
    printUsage("insert");
    return 2;
}

// Parses the arguments; on a usage error prints it and sets exitStatus to 2.
std::optional<Request> parse(int argc, char** argv, int& exitStatus) {
    Request request;
    std::optional<std::string> text;
    const char* textFile = nullptr;
    int textOptions = 0;
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is a file, not an option. After "--" every word is a file, even one that
        // starts with a dash.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            request.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
        } else if (arg == "--end") {
            request.atEnd = true;
        } else if (arg == "--as-typed") {
            request.asTyped = true;
        } else if (arg == "--dry-run") {
            request.dryRun = true;
        } else if (std::string error; takeLegacyEncoding(argc, argv, i, request.legacy, error)) {
            if (!error.empty()) {
                exitStatus = usageError(error);
                return std::nullopt;
            }
        } else if (arg == "--text" || arg == "--text-file") {
            if (i + 1 >= argc) {
                exitStatus = usageError("option " + std::string(arg) + " needs a value");
                return std::nullopt;
            }
            // Every text option counts, so --text twice, or --text together with --text-file,
            // makes 2 and is refused, just as none is.
            ++textOptions;
            if (arg == "--text")
                text = argv[++i];
            else
                textFile = argv[++i];
        } else if (arg.starts_with("--text=")) {
            ++textOptions;
            // 7 is the length of "--text=", so the value is the rest of the word, possibly empty.
            text = std::string(arg.substr(7));
        } else if (arg.starts_with("--text-file=")) {
            ++textOptions;
            // 12 is the length of "--text-file="; the path points into argv.
            textFile = argv[i] + 12;
        } else {
            exitStatus = usageError("unknown option '" + std::string(arg) + "'");
            return std::nullopt;
        }
    }
    if (textOptions != 1) {
        exitStatus = usageError("give exactly one of --text and --text-file");
        return std::nullopt;
    }
    // Under --files-from an empty file list is allowed, since the list may have come out empty.
    if (request.files.empty() && !outputStyle().listGiven) {
        exitStatus = usageError("no file given");
        return std::nullopt;
    }
    // The text file is read only after every word has been checked.
    if (text) {
        request.text = std::move(*text);
    } else if (std::string why; !readTextFile(textFile, request.text, why)) {
        exitStatus = usageError(why);
        return std::nullopt;
    }
    // Fitting reads the text as UTF-8; other bytes would be written into UTF-8 files as they
    // are and fail every file of another encoding.
    if (!request.asTyped && !charset::isValidUtf8(request.text)) {
        std::fputs("quorvel-cli insert: the text is not UTF-8 (use --as-typed to insert its bytes unchanged)\n",
                   stderr);
        exitStatus = 2;
        return std::nullopt;
    }
    return request;
}

// The text and the placement given on the command line, the same for every file.
class CommandLineText : public InsertControls {
public:
    // endSelected is always the opposite of frontSelected, so exactly one placement holds.
    CommandLineText(std::string text, bool front, FitSettings fit) : text_(std::move(text)), front_(front), fit_(fit) {}
    std::string insertionText() const override { return text_; }
    bool frontSelected() const override { return front_; }
    bool endSelected() const override { return !front_; }
    bool fitToFile() const override { return fit_.fitToFile; }
    charset::LegacyCodePage legacyCodePage() const override { return fit_.legacy; }

private:
    std::string text_;
    bool front_;
    FitSettings fit_;
};

// Each file's fit, one line per file on stdout; the files a real run would fail on are
// named on stderr. No file is changed.
int dryRun(const Request& request, const FitSettings& settings) {
    // Prepared once for all files; bytesFor then gives the bytes for one file's fit, or nothing
    // when that fit cannot hold the text.
    FittedText text(request.text, settings);
    bool failed = false;
    for (const std::string& path : request.files) {
        InsertTarget target;
        TextFit fit;
        // Each step runs only while error is still 0, so the first failure is the one reported.
        int error = openForInsertion(path, target);
        if (error == 0) error = fitOfOpenFile(target, settings, fit);
        // An empty text is never refused as not representable.
        if (error == 0 && !text.empty() && !text.bytesFor(fit)) error = kTextNotRepresentable;
        if (error != 0) {
            putLine(stderr, shownName(path, stderr) + ": " + describeFailure(error));
            failed = true;
            continue;
        }
        // The line is path, encoding and line break, joined by TABs. The path is escaped, so a TAB
        // in a name cannot shift the columns.
        std::string line = shownName(path);
        line.append("\t").append(encodingLabel(fit.encoding, settings.legacy)).append("\t");
        line.append(lineBreakLabel(fit.lineBreak));
        putLine(stdout, std::move(line));
    }
    // A write error on stdout gives exit 1, just as a failed file does.
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return failed || !written ? 1 : 0;
}

}  // namespace

int runInsert(int argc, char** argv) {
    int exitStatus = 0;
    std::optional<Request> request = parse(argc, argv, exitStatus);
    if (!request) return exitStatus;

    ignoreFileSizeLimitSignal();
    installStopHandler();
    // Whatever an earlier run left half done is settled before this one touches a file.
    (void)settleFirst("insert", request->dryRun);

    // fitToFile is on unless --as-typed was given. The dry run and the real batch use the same
    // settings.
    const FitSettings fit{!request->asTyped, request->legacy};
    // Returns before any list, feedback or history is built, so a dry run records nothing.
    if (request->dryRun) return dryRun(*request, fit);

    FileList list;
    // Each file is checked as soon as it is appended (count() - 1 is its index), so the batch
    // takes every file in command-line order.
    for (std::string& file : request->files) {
        list.append(std::move(file));
        list.setChecked(list.count() - 1, true);
    }
    CommandLineText text(std::move(request->text), !request->atEnd, fit);
    RunTracker runs;
    BatchFeedback feedback(progressOnTerminal(), runs, "正在加入…");
    // The file in hand: the batch visits the files in their order.
    feedback.nameAt = [&list](int done) { return done < list.count() ? list.textAt(done) : std::string(); };
    Insertion insertion(list, feedback, text, runs);
    History history;
    history.onCannotRecord = [](const std::string& text) { putLine(stderr, "quorvel-cli insert: " + text); };
    // Attached before run(), so the batch records into this history.
    insertion.recordInto(&history);
    insertion.run();

    // The progress line is taken off the terminal before the summary lines are written.
    closeProcessJournal();
    feedback.hideProgress();
    // Failures come first, then warnings. Only failures and an interruption change the exit
    // status.
    for (const auto* list : {&insertion.lastFailureList(), &insertion.lastWarningList()})
        for (const FileFailure& failure : *list)
            putLine(stderr, shownName(failure.path, stderr) + ": " + describeFailure(failure.error));
    putLine(stdout, feedback.status);
    std::fflush(stdout);
    if (insertion.lastCancelled())
        std::fputs("quorvel-cli insert: interrupted; the remaining files were left unchanged\n", stderr);
    return insertion.lastFailures() == 0 && !insertion.lastCancelled() ? 0 : 1;
}

}  // namespace quorvel::cli
