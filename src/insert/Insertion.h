#pragma once

#include "FeedbackPort.h"
#include "FileList.h"
#include "InsertControls.h"

#include <string>
#include <string_view>

namespace quorvel {

enum class InsertPlacement { Front, End };

// Inserts text into the regular file at path: after a leading byte-order mark at the
// front, or appended at the end; a marked file gets the text in the mark's encoding.
// Returns 0 on success, otherwise an errno value; the file is then unchanged.
int insertIntoFile(const std::string& path, std::string_view utf8Text, InsertPlacement placement);

// The add button's start/cancel and the batch over the ticked entries.
class Insertion {
public:
    Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls);

    // Click on 按钮1: cancels the batch in progress, or starts one and runs it to its end.
    void startOrCancel();

    bool inProgress() const { return inProgress_; }
    // Ticked entries visited by the last batch that could not be opened or changed.
    int lastFailures() const { return failures_; }
    bool lastCancelled() const { return cancelled_; }

private:
    void runBatch();

    FileList& list_;
    FeedbackPort& feedback_;
    InsertControls& controls_;
    bool cancelFlag_ = false;
    bool inProgress_ = false;
    bool cancelled_ = false;
    int failures_ = 0;
};

}  // namespace quorvel
