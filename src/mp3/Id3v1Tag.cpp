#include "FileReaders.h"
#include "SummaryText.h"
#include "TagReaders.h"
#include "TagText.h"

#include <string>

namespace quorvel {
namespace {

constexpr std::size_t kBlockSize = 128;

// Up to the first zero byte, or the whole field when it has none.
std::string fieldText(std::string_view field) {
    const std::size_t zero = field.find('\0');
    if (zero != std::string_view::npos) return tagtext::fromEightBit(field.substr(0, zero));
    return tagtext::fromEightBit(field, /*cutByField=*/true);
}

std::string byteNumber(char c) { return std::to_string(static_cast<unsigned char>(c)); }

}  // namespace

TagInfo ParseId3v1Tag(std::string_view tail) {
    // A file shorter than the block cannot hold a tag: one that merely begins with "TAG"
    // (a text file, say) reads as having none rather than as fields cut short.
    if (tail.size() < kBlockSize) return {};
    const std::string_view block = tail.substr(tail.size() - kBlockSize);
    if (block.substr(0, 3) != "TAG") return {};

    TagInfo tag;
    tag.kind = TagInfo::Kind::Id3v1;
    tag.title = fieldText(block.substr(3, 30));
    tag.artist = fieldText(block.substr(33, 30));
    tag.album = fieldText(block.substr(63, 30));
    tag.year = fieldText(block.substr(93, 4));
    // ID3v1.1: a zero at offset 125 turns the comment's last byte into a track number. Only
    // that byte decides, so a zero track after it still counts as track 0.
    if (block[125] == '\0') {
        tag.comment = fieldText(block.substr(97, 28));
        tag.track = byteNumber(block[126]);
    } else {
        tag.comment = fieldText(block.substr(97, 30));
    }
    tag.genre = byteNumber(block[127]);
    tag.summary = summarytext::compose(tag);
    return tag;
}

namespace filereaders {

TagInfo id3v1(const tagfile::ByteSource& source) {
    if (source.size() < kBlockSize) return {};
    char block[kBlockSize];
    std::size_t got = 0;
    if (!source.readAt(source.size() - kBlockSize, block, kBlockSize, got) || got != kBlockSize) return {};
    return ParseId3v1Tag(std::string_view(block, kBlockSize));
}

}  // namespace filereaders

TagInfo ReadId3v1Tag(const std::string& path) {
    const tagfile::ReadOnlyFile file(path);
    if (file.status() != tagfile::ReadOnlyFile::Status::Open) return filereaders::notOpen(file);
    return filereaders::id3v1(file);
}

}  // namespace quorvel
