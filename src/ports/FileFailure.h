#pragma once

#include <cerrno>
#include <string>

namespace quorvel {

// Why a command could not handle one file: an errno value, or one of the codes below for
// refusals of our own that have no errno.
enum FailureCode : int {
    kChangedMeanwhile = -1,     // another program changed the file while we rewrote it
    kNotARealFile = -2,         // a kernel pseudo-file (proc, sysfs...)
    kNoRoomForJournal = -3,     // the recovery journal could not be written
    kForbiddenName = -4,        // the new name holds a character file names may not hold
    kNoTrash = -5,              // no usable trash and permanent deletion was declined
    kInterrupted = -6,          // stopped part-way; the file was put back as it was
    kUnsafeStateFolder = -7,    // the state folder is not the user's alone: nothing is journalled
    kUntrustedJournal = -8,     // a file of the state folder that is not the user's alone
    kUnsettledInsertion = -9,   // an earlier insertion into the file is not settled yet
    // Not a failure: the file was changed as asked, and another program changed it too.
    kDoneButChangedMeanwhile = -10,
    kTextNotRepresentable = -11, // the file's encoding cannot hold the inserted text
    kChangedSinceBatch = -12,    // undo: the file is no longer as the batch left it
    kNotRestorable = -13,        // undo: the file was deleted for good
    kNotInTrash = -14,           // undo: the trash no longer holds the file
    kOldPlaceTaken = -15,        // undo: a file now has the old name; never replaced
    // Not a failure: undone, and another program changed the file meanwhile.
    kUndoneButChangedMeanwhile = -16,
    kBeforeImageFull = -17,      // the file's replaced bytes would pass the undo cap: left untouched
    kBeforeImageLost = -18,      // undo: the file's replaced bytes are gone or damaged
};

// A code that reports a file done, with something the user should know.
inline bool isWarning(int code) { return code == kDoneButChangedMeanwhile || code == kUndoneButChangedMeanwhile; }

// A file a command could not handle, or (isWarning(error)) handled with a remark.
struct FileFailure {
    std::string path;
    int error = 0;
};

}  // namespace quorvel
