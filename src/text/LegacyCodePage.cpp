#include "LegacyCodePage.h"

#include "ByteScan.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quorvel::charset {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct PageNames {
    std::string_view setting;
    std::string_view label;
    const char* iconv;
    const char* caption;
};

constexpr PageNames kNames[] = {
#define QUORVEL_LEGACY_PAGE_NAMES(page, setting, label, iconv, caption) {setting, label, iconv, caption},
    QUORVEL_LEGACY_CODE_PAGES(QUORVEL_LEGACY_PAGE_NAMES)
#undef QUORVEL_LEGACY_PAGE_NAMES
};

const PageNames& namesOf(LegacyCodePage page) { return kNames[static_cast<std::size_t>(page)]; }

// ---------------------------------------------------------------- GB18030 by hand

constexpr bool gbLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool gbTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
constexpr bool gbDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }

// Four-byte characters by their index (81 30 81 30 is 0, each byte counting in its own
// range): the stretches glibc maps. The two gaps in the BMP part are code points that
// have two-byte codes; past the BMP the form runs from U+10000 to U+10FFFF.
struct IndexRange {
    std::uint32_t first, last;
};
constexpr IndexRange kFourByteRanges[] = {{0, 19056}, {19065, 39075}, {39086, 39419}, {189000, 1237575}};

bool anyFourByteIn(std::uint32_t first, std::uint32_t last) {
    for (const IndexRange& r : kFourByteRanges)
        if (first <= r.last && r.first <= last) return true;
    return false;
}

// The index range of the four-byte characters that begin with the given bytes (1 to 4 of them,
// each already known to lie in its byte's range).
IndexRange fourByteSpan(const unsigned char* p, std::size_t have) {
    static constexpr std::uint32_t kWeight[4] = {12600, 1260, 10, 1};
    static constexpr unsigned char kBase[4] = {0x81, 0x30, 0x81, 0x30};
    std::uint32_t first = 0;
    for (std::size_t k = 0; k < have; ++k) first += (p[k] - kBase[k]) * kWeight[k];
    const std::uint32_t span = have == 0 ? 0 : kWeight[have - 1];
    return {first, first + span - 1};
}

// The character at p[i] (a byte >= 0x80) with the bytes up to n: its length, or 0 when
// it cannot be one (Invalid) or runs past n (CutAtEnd).
std::size_t gbCharacterAt(const unsigned char* p, std::size_t i, std::size_t n, Scan& stop) {
    stop = Scan::Invalid;
    if (!gbLead(p[i])) return 0;
    if (i + 1 == n) {
        stop = Scan::CutAtEnd;  // every lead byte begins two-byte characters
        return 0;
    }
    if (gbTrail(p[i + 1])) return 2;
    if (!gbDigit(p[i + 1])) return 0;
    const std::size_t have = n - i < 4 ? n - i : 4;
    if (have > 2 && !gbLead(p[i + 2])) return 0;
    if (have > 3 && !gbDigit(p[i + 3])) return 0;
    const IndexRange span = fourByteSpan(p + i, have);
    if (!anyFourByteIn(span.first, span.last)) return 0;
    if (have < 4) {
        stop = Scan::CutAtEnd;
        return 0;
    }
    return 4;
}

struct ByteClasses {
    std::array<std::uint8_t, 256> lead{}, trail{};
};

constexpr ByteClasses makeByteClasses() {
    ByteClasses c{};
    for (int b = 0; b < 256; ++b) {
        c.lead[b] = gbLead(static_cast<unsigned char>(b));
        c.trail[b] = gbTrail(static_cast<unsigned char>(b));
    }
    return c;
}

constexpr ByteClasses kClasses = makeByteClasses();

// Eight bytes each 81-FE: four two-byte characters when the first begins one.
bool allLeadBytes(const unsigned char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const auto hasZeroByte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    return (w & kHigh) == kHigh && !hasZeroByte(w ^ kHigh) && !hasZeroByte(~w);
}

Scan scanGb18030(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (;;) {
        i = skipAscii(p, i, n);
        if (i == n) return Scan::Whole;
        // Two-byte characters, the common case, two at a time by table while four bytes
        // remain; ASCII between them one byte at a time until two in a row send the loop
        // back to the fast skip.
        while (i + 4 <= n) {
            const unsigned char lead = p[i];
            if (lead < 0x80) {
                if (p[i + 1] < 0x80) break;
                ++i;
                continue;
            }
            if (i + 8 <= n && allLeadBytes(p + i)) {
                i += 8;
                continue;
            }
            if (kClasses.lead[lead] & kClasses.trail[p[i + 1]]) {
                i += kClasses.lead[p[i + 2]] & kClasses.trail[p[i + 3]] ? 4 : 2;
                continue;
            }
            Scan stop;
            const std::size_t length = gbCharacterAt(p, i, n, stop);
            if (length == 0) return stop;
            i += length;
        }
        if (i + 4 > n) {
            while (i < n) {
                if (p[i] < 0x80) {
                    ++i;
                    continue;
                }
                Scan stop;
                const std::size_t length = gbCharacterAt(p, i, n, stop);
                if (length == 0) return stop;
                i += length;
            }
            return Scan::Whole;
        }
    }
}

// ---------------------------------------------------------------- converters

// One converter per thread, code page and direction, opened on first use: iconv
// descriptors carry state.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (usable()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

constexpr std::size_t kPages = std::size(kNames);

Converter& decoder(LegacyCodePage page) {
    thread_local std::array<std::unique_ptr<Converter>, kPages> converters;
    auto& slot = converters[static_cast<std::size_t>(page)];
    if (!slot) slot = std::make_unique<Converter>("UTF-8", iconvName(page));
    return *slot;
}

Converter& encoder(LegacyCodePage page) {
    thread_local std::array<std::unique_ptr<Converter>, kPages> converters;
    auto& slot = converters[static_cast<std::size_t>(page)];
    if (!slot) slot = std::make_unique<Converter>(iconvName(page), "UTF-8");
    return *slot;
}

// Runs the whole input through the converter into a scratch buffer, which is reused as it
// fills: only whether the input converts matters.
Scan scanWithConverter(LegacyCodePage page, std::string_view bytes) {
    Converter& conv = decoder(page);
    if (!conv.usable()) return Scan::Invalid;
    iconv_t cd = conv.get();
    char scratch[8192];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = scratch;
        std::size_t outLeft = sizeof scratch;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        return errno == EINVAL ? Scan::CutAtEnd : Scan::Invalid;
    }
    return Scan::Whole;
}

Scan scanIn(LegacyCodePage page, std::string_view bytes) {
    return page == LegacyCodePage::Gb18030 ? scanGb18030(bytes) : scanWithConverter(page, bytes);
}

// The converted text as it grows: at least perIn bytes per input byte to begin with, more
// when the converter asks for it.
class Output {
public:
    Output(std::size_t inSize, std::size_t perIn) : text_(inSize * perIn + 16, '\0'), pos_(text_.data()), left_(text_.size()) {}
    char** pos() { return &pos_; }
    std::size_t* left() { return &left_; }
    void grow() {
        const std::size_t used = text_.size() - left_;
        text_.resize(text_.size() * 2);
        pos_ = text_.data() + used;
        left_ = text_.size() - used;
    }
    void append(std::string_view bytes) {
        while (left_ < bytes.size()) grow();
        pos_ = std::copy(bytes.begin(), bytes.end(), pos_);
        left_ -= bytes.size();
    }
    std::string take() {
        text_.resize(text_.size() - left_);
        return std::move(text_);
    }

private:
    std::string text_;
    char* pos_;
    std::size_t left_;
};

// Converts the input into out; stops at the first error other than a full output, leaving
// errno as iconv set it. True when all of the input converted.
bool convertInto(iconv_t cd, char*& in, std::size_t& inLeft, Output& out) {
    while (iconv(cd, &in, &inLeft, out.pos(), out.left()) == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) return false;
        out.grow();
    }
    return true;
}

// Writes out what a stateful converter still holds (a letter that waits for a combining
// mark: CP1258 would drop the last letter of "Việt Nam") and sets it back to its initial
// state. False on a conversion error.
bool flush(iconv_t cd, Output& out) {
    while (iconv(cd, nullptr, nullptr, out.pos(), out.left()) == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) return false;
        out.grow();
    }
    return true;
}

// Converts all of in, or fails on the first character that does not convert.
std::optional<std::string> convertStrict(Converter& conv, std::string_view in, std::size_t outPerIn) {
    if (!conv.usable()) return std::nullopt;
    iconv_t cd = conv.get();
    Output out(in.size(), outPerIn);
    char* inPos = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    if (!convertInto(cd, inPos, inLeft, out) || !flush(cd, out)) return std::nullopt;
    return out.take();
}

std::string replaceNonAscii(std::string_view in) {
    std::string out;
    for (char c : in) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += kReplacement;
    }
    return out;
}

// Each byte that begins no character becomes U+FFFD; a character cut short at the end is
// dropped (cut) or one U+FFFD.
std::string convertLenient(Converter& conv, std::string_view in, bool cut) {
    if (!conv.usable()) return replaceNonAscii(in);
    iconv_t cd = conv.get();
    // Three output bytes per input byte covers a U+FFFD for every byte.
    Output out(in.size(), 3);
    char* inPos = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    while (!convertInto(cd, inPos, inLeft, out)) {
        const bool cutAtEnd = errno == EINVAL;  // the bytes end inside a character
        // What the converter holds comes before the bad byte, and it starts afresh after it.
        (void)flush(cd, out);
        if (cutAtEnd && cut) break;
        out.append(kReplacement);
        if (cutAtEnd) break;
        ++inPos;
        --inLeft;
    }
    (void)flush(cd, out);
    return out.take();
}

}  // namespace

std::string_view settingValue(LegacyCodePage page) { return namesOf(page).setting; }

std::optional<LegacyCodePage> legacyCodePageFromSetting(std::string_view value) {
    for (const LegacyCodePage page : kLegacyCodePages)
        if (namesOf(page).setting == value) return page;
    return std::nullopt;
}

std::string_view label(LegacyCodePage page) { return namesOf(page).label; }

const char* iconvName(LegacyCodePage page) { return namesOf(page).iconv; }

const char* menuCaption(LegacyCodePage page) { return namesOf(page).caption; }

bool isValidIn(LegacyCodePage page, std::string_view bytes) { return scanIn(page, bytes) == Scan::Whole; }

bool isValidInAllowingCut(LegacyCodePage page, std::string_view bytes) {
    return scanIn(page, bytes) != Scan::Invalid;
}

bool isValidGb18030(std::string_view bytes) { return scanGb18030(bytes) == Scan::Whole; }

bool isValidGb18030AllowingCut(std::string_view bytes) { return scanGb18030(bytes) != Scan::Invalid; }

std::optional<std::string> decodeStrict(LegacyCodePage page, std::string_view bytes) {
    // A legacy character takes at most four bytes and at most four in UTF-8; one byte
    // (a single-byte page's letter) at most three.
    return convertStrict(decoder(page), bytes, 3);
}

std::optional<std::string> decodeStrict(const char* name, std::string_view bytes) {
    Converter conv("UTF-8", name);
    return convertStrict(conv, bytes, 3);
}

std::string decodeLenient(LegacyCodePage page, std::string_view in, bool cut) {
    return convertLenient(decoder(page), in, cut);
}

std::string decodeLenient(const char* name, std::string_view in, bool cut) {
    Converter conv("UTF-8", name);
    return convertLenient(conv, in, cut);
}

std::optional<std::string> encode(LegacyCodePage page, std::string_view utf8) {
    // Two bytes per UTF-8 byte covers every page (GB18030's four-byte form stands for at
    // least two UTF-8 bytes); the output grows if ever needed.
    return convertStrict(encoder(page), utf8, 2);
}

}  // namespace quorvel::charset
