/*
 * Turns the raw bytes of tag texts into UTF-8. sequenceAt classifies the UTF-8 sequence starting
 * at one position, and isValidUtf8, fromEightBit and fromUtf8 all walk their input with it.
 * fromEightBit returns well-formed UTF-8 unchanged and otherwise hands the whole text to a
 * per-thread GB18030 iconv converter, which writes U+FFFD where it fails. fromUtf16 pairs
 * surrogates itself and encodes through appendCodePoint. The only shared state is that
 * thread-local converter, which is reset before each use.
 */
#include "TagText.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace quorvel::tagtext {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Sequence {
    std::size_t length;  // well-formed: the whole sequence; ill-formed: its maximal valid prefix, at least 1
    bool wellFormed;
    bool endsInside;     // ill-formed only because the bytes ran out
};

// Needs i < s.size(). Example: C3 28 gives {1, false, false}, so only C3 is rejected and 28 is
// read again as ASCII. A lone E2 82 at the end gives {2, false, true}.
Sequence sequenceAt(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {1, true, false};
    std::size_t trail = 0;
    // Only the first trail byte has a narrowed range, for E0, ED, F0 and F4. Later trail bytes
    // always allow 80-BF.
    unsigned char low = 0x80, high = 0xBF;  // range of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        // 80-C1 and F5-FF can never start a sequence, so one byte is rejected.
        return {1, false, false};
    }
    for (std::size_t k = 1; k <= trail; ++k) {
        // k counts the lead byte plus the k-1 trail bytes that passed, which is the maximal valid
        // prefix.
        if (i + k >= s.size()) return {k, false, true};
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false, false};
    }
    return {trail + 1, true, false};
}

// Needs cp <= 0x10FFFF, which fromUtf16 keeps. Example: 0x20AC gives E2 82 AC.
void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One converter per thread, opened on first use: iconv descriptors carry state.
class Gb18030Decoder {
public:
    Gb18030Decoder() : cd_(iconv_open("UTF-8", "GB18030")) {}
    ~Gb18030Decoder() {
        if (usable()) iconv_close(cd_);
    }
    Gb18030Decoder(const Gb18030Decoder&) = delete;
    Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;

    std::string decode(std::string_view in, bool cutByField) {
        if (!usable()) return replaceNonAscii(in);
        // Clears any shift state left in this thread's descriptor by an earlier text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Three output bytes per input byte covers the worst case, a U+FFFD for every byte.
        std::string out(in.size() * 3 + 4, '\0');
        char* inPos = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPos = out.data();
        std::size_t outLeft = out.size();
        // Doubles the buffer and rebuilds outPos, because resize may move the data.
        auto makeRoom = [&] {
            const std::size_t used = static_cast<std::size_t>(outPos - out.data());
            out.resize(out.size() * 2);
            outPos = out.data() + used;
            outLeft = out.size() - used;
        };
        while (inLeft > 0) {
            // Any return other than -1 means all the input was converted.
            if (iconv(cd_, &inPos, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                makeRoom();
                continue;
            }
            const bool cutAtEnd = errno == EINVAL;  // the bytes end inside a character
            // A field cut short at its end loses only its incomplete last character.
            if (cutAtEnd && cutByField) break;
            // One doubling leaves at least the old size free, which is never below 4 bytes.
            if (outLeft < kReplacement.size()) makeRoom();
            for (char c : kReplacement) *outPos++ = c;
            outLeft -= kReplacement.size();
            if (cutAtEnd) break;
            // Skips one bad byte after its U+FFFD, then resets the state so conversion resumes
            // cleanly at the next byte.
            ++inPos;
            --inLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(static_cast<std::size_t>(outPos - out.data()));
        return out;
    }

private:
    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Without the converter (a system lacking the gconv modules) only ASCII can be trusted.
    static std::string replaceNonAscii(std::string_view in) {
        std::string out;
        for (char c : in) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                out += kReplacement;
            }
        }
        return out;
    }

    iconv_t cd_;
};

}  // namespace

// True for empty input. False at the first ill-formed or truncated sequence.
bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence seq = sequenceAt(bytes, i);
        if (!seq.wellFormed) return false;
        i += seq.length;
    }
    return true;
}

// Returns the bytes as they are while every sequence is well-formed. At the first bad one there
// are two cases: with cutByField and a sequence that runs off the end, the text before it is
// returned ("Caf" C3 gives "Caf"); otherwise the whole text, valid prefix included, is read as
// GB18030.
std::string fromEightBit(std::string_view bytes, bool cutByField) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Sequence seq = sequenceAt(bytes, i);
        if (!seq.wellFormed) {
            if (cutByField && seq.endsInside) return std::string(bytes.substr(0, i));
            // Built on this thread's first text that is not UTF-8.
            thread_local Gb18030Decoder gb18030;
            return gb18030.decode(bytes, cutByField);
        }
        i += seq.length;
    }
    return std::string(bytes);
}

// An odd trailing byte is not part of any unit and adds one U+FFFD at the end.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) -> std::uint32_t {
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t unit = unitAt(k);
        // A high surrogate joins only with an immediately following low one. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and k skips the low unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const std::uint32_t next = unitAt(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++k;
                continue;
            }
        }
        // A surrogate left unpaired, high or low, cannot be encoded and becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += kReplacement;
        } else {
            appendCodePoint(out, unit);
        }
    }
    if (bytes.size() % 2 != 0) out += kReplacement;
    return out;
}

// Each rejected prefix becomes a single U+FFFD, and scanning resumes after it: E2 82 41 gives
// U+FFFD then "A".
std::string fromUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence seq = sequenceAt(bytes, i);
        if (seq.wellFormed) {
            out.append(bytes.substr(i, seq.length));
        } else {
            out += kReplacement;
        }
        i += seq.length;
    }
    return out;
}

}  // namespace quorvel::tagtext
