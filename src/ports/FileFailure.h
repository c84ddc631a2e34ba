#pragma once

#include <cerrno>
#include <string>

namespace quorvel {

// Our own reasons, each with its value: negative, so that no code is ever read as an errno
// value. A new one is one line here and its text in messages/FailureReasons.cpp, which does
// not build without it.
#define QUORVEL_FAILURE_CODES(X)                                                                      \
    X(kChangedMeanwhile, -1)   /* another program changed the file while we rewrote it */            \
    X(kNotARealFile, -2)       /* a kernel pseudo-file (proc, sysfs...) */                            \
    X(kNoRoomForJournal, -3)   /* the recovery journal could not be written */                        \
    X(kForbiddenName, -4)      /* the new name holds a character file names may not hold */          \
    X(kNoTrash, -5)            /* no usable trash and permanent deletion was declined */              \
    X(kInterrupted, -6)        /* stopped part-way; the file was put back as it was */                \
    X(kUnsafeStateFolder, -7)  /* the state folder is not the user's alone: nothing is journalled */  \
    X(kUntrustedJournal, -8)   /* a file of the state folder that is not the user's alone */          \
    X(kUnsettledInsertion, -9) /* an earlier insertion into the file is not settled yet */            \
    /* Not a failure: the file was changed as asked, and another program changed it too. */           \
    X(kDoneButChangedMeanwhile, -10)                                                                   \
    X(kTextNotRepresentable, -11) /* the file's encoding cannot hold the inserted text */              \
    X(kChangedSinceBatch, -12)    /* undo: the file is no longer as the batch left it */               \
    X(kNotRestorable, -13)        /* undo: the file was deleted for good */                            \
    X(kNotInTrash, -14)           /* undo: the trash no longer holds the file */                       \
    X(kOldPlaceTaken, -15)        /* undo: a file now has the old name; never replaced */              \
    /* Not a failure: undone, and another program changed the file meanwhile. */                       \
    X(kUndoneButChangedMeanwhile, -16)                                                                 \
    X(kBusyUndoing, -17)     /* undo: another undo has the batch */                                    \
    X(kBadHistory, -18)      /* a history file whose fields do not add up */                          \
    /* Not a failure: undo found the file as it was before the batch, with nothing to do. */           \
    X(kAlreadyAsBefore, -19)                                                                           \
    X(kBeforeImageFull, -20) /* the file's replaced bytes would pass the undo cap: left untouched */   \
    X(kBeforeImageLost, -21) /* undo: the file's replaced bytes are gone or damaged */

// Why a command could not handle one file: an errno value, or one of the codes above for
// refusals of our own that have no errno.
enum FailureCode : int {
#define QUORVEL_FAILURE_CODE_ENUMERATOR(name, value) name = value,
    QUORVEL_FAILURE_CODES(QUORVEL_FAILURE_CODE_ENUMERATOR)
#undef QUORVEL_FAILURE_CODE_ENUMERATOR
};

// Every code above, in the order listed.
inline constexpr FailureCode kFailureCodes[] = {
#define QUORVEL_FAILURE_CODE_ITEM(name, value) name,
    QUORVEL_FAILURE_CODES(QUORVEL_FAILURE_CODE_ITEM)
#undef QUORVEL_FAILURE_CODE_ITEM
};

namespace failure_codes_check {
constexpr bool negativeAndDistinct() {
    for (const FailureCode a : kFailureCodes) {
        if (a >= 0) return false;
        int same = 0;
        for (const FailureCode b : kFailureCodes) same += a == b;
        if (same != 1) return false;
    }
    return true;
}
static_assert(negativeAndDistinct(), "a failure code must be negative and have a value of its own");
}  // namespace failure_codes_check

// A code that reports a file done, with something the user should know.
inline bool isWarning(int code) { return code == kDoneButChangedMeanwhile || code == kUndoneButChangedMeanwhile; }

// A file a command could not handle, or (isWarning(error)) handled with a remark.
struct FileFailure {
    std::string path;
    int error = 0;
};

}  // namespace quorvel
