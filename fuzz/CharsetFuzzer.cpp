#include "FuzzSupport.h"
#include "LegacyCodePage.h"
#include "Utf8.h"

#include <iconv.h>

#include <vector>

namespace {

// glibc's verdict on the whole input.
bool converterTakes(iconv_t cd, std::string_view s) {
    static std::vector<char> out;
    out.resize(4 * s.size() + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(s.data());
    std::size_t inLeft = s.size(), outLeft = out.size();
    char* outPos = out.data();
    return iconv(cd, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1);
}

// A cut allowed is a whole text once at most three bytes are taken off its end.
template <typename Whole>
bool wholeAfterCut(std::string_view s, Whole whole) {
    for (std::size_t k = 0; k <= 3 && k <= s.size(); ++k)
        if (whole(s.substr(0, s.size() - k))) return true;
    return false;
}

}  // namespace

// The hand-written byte checks say what an independent reading says, over any bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace charset = quorvel::charset;
    static iconv_t gb18030 = iconv_open("UTF-32LE", "GB18030");
    const std::string_view s(reinterpret_cast<const char*>(data), size);

    const bool utf8 = fuzzsupport::isUtf8(s);
    FUZZ_REQUIRE(charset::isValidUtf8(s) == utf8);
    if (utf8) FUZZ_REQUIRE(charset::isValidUtf8AllowingCut(s));
    if (charset::isValidUtf8AllowingCut(s)) FUZZ_REQUIRE(wholeAfterCut(s, fuzzsupport::isUtf8));

    auto gbWhole = [](std::string_view t) { return converterTakes(gb18030, t); };
    const bool gb = gbWhole(s);
    FUZZ_REQUIRE(charset::isValidGb18030(s) == gb);
    if (gb) FUZZ_REQUIRE(charset::isValidGb18030AllowingCut(s));
    if (charset::isValidGb18030AllowingCut(s)) FUZZ_REQUIRE(wholeAfterCut(s, gbWhole));
    return 0;
}
