#pragma once

#include "SummaryText.h"
#include "TagFile.h"
#include "TagReaders.h"

// The two readers' work on a file that is already open, so that SummarizeTags opens each
// file once for both.
namespace quorvel::filereaders {

TagInfo id3v1(const tagfile::ReadOnlyFile& file);
TagInfo id3v2(const tagfile::ReadOnlyFile& file);

// Either reader's result for a file that did not open: missing, or the empty text.
inline TagInfo notOpen(const tagfile::ReadOnlyFile& file) {
    return file.status() == tagfile::ReadOnlyFile::Status::Missing ? summarytext::missingFile() : TagInfo{};
}

}  // namespace quorvel::filereaders
