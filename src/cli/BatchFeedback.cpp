/*
 * Terminal feedback for long commands: stop signals only set a flag, which pumpEvents turns into a
 * close request on the RunTracker at the loop's next turn. The progress line goes to stderr,
 * rewritten in place with a carriage return and an erase-to-end-of-line escape. Redraws are
 * throttled to one per 100 ms, except the first and the last count. The path shown is split into
 * pieces that cannot drive the terminal, each with its column width, and loses leading pieces
 * until the line fits the terminal's width.
 */
#include "BatchFeedback.h"

#include "Utf8.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quorvel::cli {

namespace {

// Only a volatile sig_atomic_t may be set from the handler; pumpEvents reads it and resets it.
volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) { gStopRequested = 1; }

constexpr auto kRedraw = std::chrono::milliseconds(100);

// Columns a character takes on a terminal: two for the wide East Asian ranges.
int columnsOf(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The path as pieces the terminal shows safely, each with its columns.
struct Piece {
    std::string text;
    int columns;
};

// Printable ASCII becomes one piece per byte; a malformed sequence becomes a single "?" and is
// skipped by the length sequenceAt reports.
std::vector<Piece> safePieces(const std::string& path) {
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < path.size()) {
        const unsigned char b = static_cast<unsigned char>(path[i]);
        if (b == '\t' || b == '\n') {
            pieces.push_back({b == '\t' ? "\\t" : "\\n", 2});
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            pieces.push_back({"?", 1});
            ++i;
            continue;
        }
        if (b < 0x80) {
            pieces.push_back({std::string(1, static_cast<char>(b)), 1});
            ++i;
            continue;
        }
        const charset::Utf8Sequence sequence = charset::sequenceAt(path, i);
        const std::size_t length = sequence.length;
        if (!sequence.wellFormed) {
            pieces.push_back({"?", 1});
            i += length;
            continue;
        }
        // The lead byte keeps its low bits: for a 3-byte sequence the mask is 0xFF >> 4 = 0x0F,
        // then each continuation byte adds six bits.
        char32_t c = b & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(path[i + k]) & 0x3F);
        // C1 controls reach a terminal as escapes too.
        if (c < 0xA0)
            pieces.push_back({"?", 1});
        else
            pieces.push_back({path.substr(i, length), columnsOf(c)});
        i += length;
    }
    return pieces;
}

// Falls back to 80 columns when stderr is not a terminal or reports a width of zero.
int terminalColumns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

void installStopHandler() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts, rather than failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool progressOnTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string progressText(const std::string& doing, int done, int total, const std::string& path, int columns) {
    // The count part is never cut; when it alone is too wide, the path is dropped.
    std::string line = doing + " " + std::to_string(done) + "/" + std::to_string(total);
    int used = 0;
    for (const Piece& piece : safePieces(line)) used += piece.columns;
    // The last column stays free: a line that fills it wraps on some terminals.
    const int room = columns - 1 - used - 1;
    if (path.empty() || room < 4) return line;
    const std::vector<Piece> pieces = safePieces(path);
    int width = 0;
    for (const Piece& piece : pieces) width += piece.columns;
    std::size_t first = 0;
    if (width > room) {
        // "…" and the end of the path: the file's own name is what the user looks for.
        width += 1;
        while (first < pieces.size() && width > room) width -= pieces[first++].columns;
        line += " …";
    } else {
        line += " ";
    }
    for (std::size_t i = first; i < pieces.size(); ++i) line += pieces[i].text;
    return line;
}

BatchFeedback::BatchFeedback(bool progressLine, RunTracker& runs, std::string doing)
    : progressLine_(progressLine), runs_(runs), doing_(std::move(doing)) {}

BatchFeedback::~BatchFeedback() { hideProgress(); }

void BatchFeedback::showProgress(int total) {
    total_ = total;
    done_ = 0;
    // Only a line that is actually drawn is registered as the active progress; hideProgress
    // unregisters it.
    if (progressLine_) setActiveProgress(this);
    draw(true);
}

void BatchFeedback::stepProgress() {
    ++done_;
    draw(false);
}

// Also run by the destructor, so a line still on show is cleared when the feedback goes.
void BatchFeedback::hideProgress() {
    if (!progressLine_) return;
    clearForOutput();
    setActiveProgress(nullptr);
}

void BatchFeedback::clearForOutput() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
    // Drawn again at the next step, however soon.
    lastDraw_ = {};
}

void BatchFeedback::showMessage(const std::string& text, MessageIcon, const std::string& title) {
    putLine(stderr, title + ": " + text);
}

// The flag is reset first: each signal seen here yields one close request. requestClose's result
// is dropped; it is false when nothing is running.
void BatchFeedback::pumpEvents() {
    if (gStopRequested) {
        gStopRequested = 0;
        (void)runs_.requestClose();
    }
}

void BatchFeedback::draw(bool force) {
    if (!progressLine_) return;
    const auto now = std::chrono::steady_clock::now();
    // The final count (done equal to total) always draws, so the line never stops on a stale
    // number.
    if (!force && done_ != total_ && now - lastDraw_ < kRedraw) return;
    lastDraw_ = now;
    const std::string path = nameAt ? nameAt(done_) : named_;
    const std::string line = progressText(doing_, done_, total_, path, terminalColumns());
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace quorvel::cli
