#include "FileReaders.h"
#include "SummaryText.h"
#include "TagReaders.h"
#include "TagText.h"

#include <string>

namespace quorvel {
namespace {

constexpr std::size_t kBlockSize = 128;

// The field's text: up to the first zero byte, or the whole field when it has none, which
// may then end inside a character.
struct Field {
    std::string_view bytes;
    bool cut;
};

Field fieldAt(std::string_view block, std::size_t offset, std::size_t length) {
    const std::string_view field = block.substr(offset, length);
    const std::size_t zero = field.find('\0');
    if (zero != std::string_view::npos) return {field.substr(0, zero), false};
    return {field, true};
}

std::string byteNumber(char c) { return std::to_string(static_cast<unsigned char>(c)); }

}  // namespace

TagInfo ParseId3v1Tag(std::string_view tail, charset::LegacyCodePage page) {
    // A file shorter than the block cannot hold a tag: one that merely begins with "TAG"
    // (a text file, say) reads as having none rather than as fields cut short.
    if (tail.size() < kBlockSize) return {};
    const std::string_view block = tail.substr(tail.size() - kBlockSize);
    if (block.substr(0, 3) != "TAG") return {};

    // ID3v1.1: a zero at offset 125 turns the comment's last byte into a track number. Only
    // that byte decides, so a zero track after it still counts as track 0.
    const bool hasTrack = block[125] == '\0';
    const Field fields[] = {fieldAt(block, 3, 30), fieldAt(block, 33, 30), fieldAt(block, 63, 30),
                            fieldAt(block, 93, 4), fieldAt(block, 97, hasTrack ? 28 : 30)};
    // Two Chinese characters in a row in any field, the one at hand included, mean that a short
    // run between ASCII letters is Chinese too.
    tagtext::EightBitContext context{page, false};
    for (const Field& field : fields)
        if (tagtext::holdsDoubleByteRun(field.bytes)) context.doubleByteInTag = true;
    auto text = [&](const Field& field) { return tagtext::fromEightBit(field.bytes, field.cut, context); };

    TagInfo tag;
    tag.kind = TagInfo::Kind::Id3v1;
    tag.title = text(fields[0]);
    tag.artist = text(fields[1]);
    tag.album = text(fields[2]);
    tag.year = text(fields[3]);
    tag.comment = text(fields[4]);
    if (hasTrack) tag.track = byteNumber(block[126]);
    tag.genre = byteNumber(block[127]);
    tag.summary = summarytext::compose(tag);
    return tag;
}

namespace filereaders {

TagInfo id3v1(const tagfile::ByteSource& source, charset::LegacyCodePage page) {
    if (source.size() < kBlockSize) return {};
    char block[kBlockSize];
    std::size_t got = 0;
    if (!source.readAt(source.size() - kBlockSize, block, kBlockSize, got) || got != kBlockSize) return {};
    return ParseId3v1Tag(std::string_view(block, kBlockSize), page);
}

}  // namespace filereaders

TagInfo ReadId3v1Tag(const std::string& path, charset::LegacyCodePage page) {
    const tagfile::ReadOnlyFile file(path);
    if (file.status() != tagfile::ReadOnlyFile::Status::Open) return filereaders::notOpen(file);
    return filereaders::id3v1(file, page);
}

}  // namespace quorvel
