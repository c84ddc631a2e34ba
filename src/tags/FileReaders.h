#pragma once

#include "ByteSource.h"
#include "SummaryText.h"
#include "TagReaders.h"

// The two readers' work on bytes that are already open, so that SummarizeTags opens each file
// once for both, the Parse functions read memory the same way, and a test can count the reads.
namespace quorvel::filereaders {

TagInfo id3v1(const tagfile::ByteSource& source, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);
TagInfo id3v2(const tagfile::ByteSource& source, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);

// Either reader's result for a file that did not open: missing, or the empty text.
inline TagInfo notOpen(const tagfile::ReadOnlyFile& file) {
    return file.status() == tagfile::ReadOnlyFile::Status::Missing ? summarytext::missingFile() : TagInfo{};
}

}  // namespace quorvel::filereaders
