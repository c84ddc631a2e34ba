#include "FileReaders.h"
#include "TagReaders.h"

namespace quorvel {

TagInfo SummarizeTags(const std::string& path, charset::LegacyCodePage page) {
    // One open serves both readers. A file that is missing or cannot be opened gives both
    // readers the same result, which is the answer. An ID3v2 tag wins whatever the ID3v1 block
    // holds, so the block is read only when there is none.
    const tagfile::ReadOnlyFile file(path);
    if (file.status() != tagfile::ReadOnlyFile::Status::Open) return filereaders::notOpen(file);
    TagInfo v2 = filereaders::id3v2(file, page);
    if (!v2.summary.empty()) return v2;
    return filereaders::id3v1(file, page);
}

}  // namespace quorvel
