#pragma once

#include "JournalFormat.h"

#include <cstdint>
#include <string_view>

namespace quorvel {

// Where an insertion put its bytes, as an undo needs to find them again.
struct InsertedSpan {
    std::string_view bytes;       // as written; valid while the FittedText that made them is
    std::uint64_t lengthBefore = 0;  // the file's length just before they went in
    std::uint64_t offset = 0;
    journal::ContentCheck oldHead;  // the bytes that followed offset then (up to kCheckBytes)
};

}  // namespace quorvel
