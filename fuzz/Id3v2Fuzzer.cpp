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
    // Whatever the bytes, a few reads.
    const quorvel::tagfile::ReadOnlyFile file(path);
    FUZZ_REQUIRE(quorvel::filereaders::id3v2(file).summary == tag.summary);
    FUZZ_REQUIRE(file.reads() <= 32);

    // The summary of both readers: an ID3v2 tag wins, else whatever ID3v1 found.
    const quorvel::TagInfo both = quorvel::SummarizeTags(path);
    fuzzsupport::checkTag(both);
    FUZZ_REQUIRE(both.summary == (tag.summary.empty() ? quorvel::ReadId3v1Tag(path).summary : tag.summary));
    return 0;
}
