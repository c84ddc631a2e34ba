#include "FileReaders.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = fuzzsupport::asFile(data, size);
    const quorvel::TagInfo tag = quorvel::ReadId3v2Tag(path);
    fuzzsupport::checkTag(tag);
    FUZZ_REQUIRE((tag.kind == quorvel::TagInfo::Kind::Id3v2) == bytes.starts_with("ID3"));
    // Reading the file and reading its bytes are the same thing.
    FUZZ_REQUIRE(quorvel::ParseId3v2Tag(bytes).summary == tag.summary);
    // Whatever the bytes, the reads stay within the budget of 16 MiB counted in reads of at
    // least 4 KiB.
    const quorvel::tagfile::ReadOnlyFile file(path);
    FUZZ_REQUIRE(quorvel::filereaders::id3v2(file).summary == tag.summary);
    FUZZ_REQUIRE(file.reads() <= 1 + (16 << 20) / 4096);

    // Every legacy code page gives a well-formed result of the same shape.
    const quorvel::charset::LegacyCodePage page = fuzzsupport::pageFor(size);
    const quorvel::TagInfo legacy = quorvel::ParseId3v2Tag(bytes, page);
    fuzzsupport::checkTag(legacy);
    FUZZ_REQUIRE(legacy.kind == tag.kind);

    // The summary of both readers: an ID3v2 tag wins, else whatever ID3v1 found.
    const quorvel::TagInfo both = quorvel::SummarizeTags(path);
    fuzzsupport::checkTag(both);
    FUZZ_REQUIRE(both.summary == (tag.summary.empty() ? quorvel::ReadId3v1Tag(path).summary : tag.summary));
    return 0;
}
