#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quorvel::TagInfo tag = quorvel::ReadId3v1Tag(fuzzsupport::asFile(data, size));
    fuzzsupport::checkTag(tag);

    const bool marked = size >= 128 && bytes.substr(size - 128, 3) == "TAG";
    FUZZ_REQUIRE((tag.kind == quorvel::TagInfo::Kind::Id3v1) == marked);
    if (marked) {
        FUZZ_REQUIRE(tag.genre == std::to_string(data[size - 1]));
        FUZZ_REQUIRE(tag.track == (data[size - 3] == 0 ? std::to_string(data[size - 2]) : std::string()));
    }
    // Reading the file and reading its bytes are the same thing.
    FUZZ_REQUIRE(quorvel::ParseId3v1Tag(bytes).summary == tag.summary);
    // Every legacy code page gives a well-formed result with the same numbers.
    const quorvel::TagInfo legacy = quorvel::ParseId3v1Tag(bytes, fuzzsupport::pageFor(size));
    fuzzsupport::checkTag(legacy);
    FUZZ_REQUIRE(legacy.kind == tag.kind && legacy.track == tag.track && legacy.genre == tag.genre);
    return 0;
}
