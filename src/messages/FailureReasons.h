#pragma once

#include <string>

namespace quorvel {

// A short Chinese reason for the user, for the status tooltip and the terminal: error is an
// errno value or a FailureCode.
std::string describeFailure(int error);

}  // namespace quorvel
