#include "FileReaders.h"
#include "TagReaders.h"

namespace quorvel {

TagInfo SummarizeTags(const std::string& path) {
    // One open serves both readers; each still reads its own bytes, ID3v1 first. A file that
    // is missing or cannot be opened gives both readers the same result, which is the answer.
    const tagfile::ReadOnlyFile file(path);
    if (file.status() != tagfile::ReadOnlyFile::Status::Open) return filereaders::notOpen(file);
    TagInfo v1 = filereaders::id3v1(file);
    TagInfo v2 = filereaders::id3v2(file);
    if (!v2.summary.empty()) return v2;
    return v1;
}

}  // namespace quorvel
