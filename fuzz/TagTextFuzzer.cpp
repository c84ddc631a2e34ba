#include "FuzzSupport.h"

// The first byte picks the decoder, the legacy code page and whether the text is cut; the rest
// is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    namespace tagtext = quorvel::tagtext;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool cut = data[0] & 0x10;
    const tagtext::EightBitContext context{fuzzsupport::pageFor(data[0] >> 5), (data[0] & 0x04) != 0};
    std::string out;
    switch (data[0] & 0x3) {
    case 0:
        out = tagtext::fromEightBit(text, cut, context);
        // Valid UTF-8 stays as it is.
        if (fuzzsupport::isUtf8(text) && text.size() <= tagtext::kTextCap) FUZZ_REQUIRE(out == text);
        // Latin-1 gives a character for every byte.
        if (tagtext::readingOf(text, cut, context) == tagtext::EightBit::Latin1 && text.size() <= tagtext::kTextCap / 2) {
            std::size_t characters = 0;
            for (char c : out) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            FUZZ_REQUIRE(characters == text.size());
        }
        // Something to read gives something read.
        if (!text.empty() && !cut) FUZZ_REQUIRE(!out.empty());
        break;
    case 1:
        out = tagtext::fromUtf16(text, tagtext::looksBigEndian(text), cut);
        break;
    case 2:
        out = tagtext::fromUtf8(text, cut);
        if (fuzzsupport::isUtf8(text) && text.size() <= tagtext::kTextCap) FUZZ_REQUIRE(out == text);
        break;
    default:
        out = tagtext::fromUtf16(text, true, cut);
        break;
    }
    FUZZ_REQUIRE(fuzzsupport::isUtf8(out));
    FUZZ_REQUIRE(out.size() <= tagtext::kTextCap);
    return 0;
}
