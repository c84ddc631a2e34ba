#pragma once

#include "Fd.h"
#include "FileFailure.h"
#include "FileIdentity.h"
#include "InsertedSpan.h"
#include "JournalFormat.h"
#include "TextFit.h"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quorvel {

enum class InsertPlacement { Front, End };

// A target file opened for in-place insertion; closed (and its lock released) when it
// goes out of scope.
class InsertTarget {
public:
    InsertTarget() = default;
    InsertTarget(const InsertTarget&) = delete;
    InsertTarget& operator=(const InsertTarget&) = delete;
    ~InsertTarget() { (void)close(); }

    bool isOpen() const { return fd_.isOpen(); }
    int fd() const { return fd_.get(); }
    // The path made absolute, as the journal records it for a later recovery.
    const std::string& path() const { return path_; }
    dev_t device() const { return static_cast<dev_t>(identity_.dev); }
    ino_t inode() const { return static_cast<ino_t>(identity_.ino); }
    const FileIdentity& identity() const { return identity_; }
    // Returns 0, or the errno of a close that reported a lost write.
    [[nodiscard]] int close();

private:
    friend int openForInsertion(const std::string& path, InsertTarget& target);
    fileio::Fd fd_;
    std::string path_;
    FileIdentity identity_;
};

// Opens the existing regular file at path for reading and writing. Never creates or
// truncates, and never blocks: a directory, a device, a FIFO, a socket, an empty path, a
// path holding a zero byte, and a file of a kernel pseudo-file system (proc, sysfs...)
// count as files that cannot be opened.
// Returns 0, an errno value, or kNotARealFile (FileFailure.h).
[[nodiscard]] int openForInsertion(const std::string& path, InsertTarget& target);

// Inserts text into the open file: at the front, after a leading byte-order mark, or at
// the end, in the form that fits the file (fitFor, on the file's first kFitSampleBytes; the
// text's form for each fit is made once per FittedText). Waits while another Quorvel
// process rewrites the same file. Whatever stops the program part-way, the file ends
// exactly old or exactly new, at the latest when recoverInterruptedInsertions runs in the
// next process. Bytes another program appends meanwhile are kept, after the old content; a
// file on a copy-on-write volume without room to rewrite it is refused untouched (ENOSPC).
// Returns 0 or a code for FileFailure::error: an errno value, kNoRoomForJournal (the file
// was not touched), kUnsafeStateFolder (nothing journalled, the file not touched),
// kChangedMeanwhile (another program cut it meanwhile; the text is not in it),
// kDoneButChangedMeanwhile (the text is in, and another program changed the file too),
// kTextNotRepresentable (the file's encoding cannot hold the text; not touched).
// span: when given, filled when the text went in (the result 0 or kDoneButChangedMeanwhile).
[[nodiscard]] int insertIntoOpenFile(InsertTarget& target, FittedText& text, InsertPlacement placement,
                                     InsertedSpan* span = nullptr);
[[nodiscard]] int insertIntoOpenFile(InsertTarget& target, std::string_view utf8Text, InsertPlacement placement,
                                     const FitSettings& settings = {});

// Both steps at once.
[[nodiscard]] int insertIntoFile(const std::string& path, std::string_view utf8Text, InsertPlacement placement,
                                 const FitSettings& settings = {});

// Takes an insertion back: removes bytes at span.offset from the file at path when it is still
// the very file (identity), span.lengthBefore + bytes.size() long, and holds the bytes there,
// as crash-safe as the insertion was. Returns 0; kAlreadyAsBefore when the file is as it was
// before the insertion (nothing to do); kChangedSinceBatch (left untouched); or, like
// insertIntoOpenFile, an errno, kNoRoomForJournal, kUnsafeStateFolder, kChangedMeanwhile,
// kUndoneButChangedMeanwhile. dryRun: only the checks, nothing locked or changed.
[[nodiscard]] int removeInsertion(const std::string& path, const FileIdentity& identity, const InsertedSpan& span,
                                  bool dryRun = false);

// The fit an insertion would give the open file, its bytes left as they are.
// Returns 0 or an errno value.
[[nodiscard]] int fitOfOpenFile(const InsertTarget& target, const FitSettings& settings, TextFit& fit);

namespace journal {
struct MoveTuning;
}
// The same with the byte moves tuned (tests and benchmarks).
[[nodiscard]] int insertIntoOpenFile(InsertTarget& target, FittedText& text, InsertPlacement placement,
                                     const journal::MoveTuning& tuning, InsertedSpan* span = nullptr);
[[nodiscard]] int removeInsertion(const std::string& path, const FileIdentity& identity, const InsertedSpan& span,
                                  bool dryRun, const journal::MoveTuning& tuning);
[[nodiscard]] int insertIntoOpenFile(InsertTarget& target, std::string_view utf8Text, InsertPlacement placement,
                                     const journal::MoveTuning& tuning);

}  // namespace quorvel
