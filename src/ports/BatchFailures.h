#pragma once

#include "FileFailure.h"

#include <vector>

namespace quorvel {

// What a batch could not do, and what it did with a remark, as the batch hands it to the
// status line when it ends: the files the user looks at and acts on afterwards.
struct BatchFailures {
    std::vector<FileFailure> failures;
    std::vector<FileFailure> warnings;  // codes for which isWarning holds: done, with a remark

    bool empty() const { return failures.empty() && warnings.empty(); }
};

}  // namespace quorvel
