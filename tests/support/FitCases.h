#pragma once

// Target files of every kind that inserted text is fitted to, with the bytes a front and an
// end insertion must give and what a dry run reports. Shared by the insertion core's tests
// and the terminal command's, so both hold to one table. Legacy bytes come from glibc's
// converter directly, not through the code under test.

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

using namespace std::string_literals;

// A fixture that cannot be made is the test's own fault: no result means anything then.
[[noreturn]] inline void fixtureFault(const char* what, const char* code) {
    std::fprintf(stderr, "cannot make a fixture: %s %s\n", what, code);
    std::abort();
}

// text (UTF-8) as glibc writes it in the named encoding.
inline std::string inCode(const char* code, std::string_view text) {
    iconv_t cd = iconv_open(code, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) fixtureFault("no converter to", code);
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size(), outLeft = out.size();
    char* outPos = out.data();
    if (iconv(cd, &in, &inLeft, &outPos, &outLeft) == static_cast<std::size_t>(-1))
        fixtureFault("text the converter cannot write in", code);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The whole of bytes reads in the named encoding.
inline bool readsIn(const char* code, const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-32LE", code);
    if (cd == reinterpret_cast<iconv_t>(-1)) fixtureFault("no converter from", code);
    std::string out(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size(), outLeft = out.size();
    char* outPos = out.data();
    const bool ok = iconv(cd, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return ok;
}

inline std::string gbk(std::string_view text) { return inCode("GB18030", text); }

// The text every case inserts unless it names its own: one line with the edit box's break.
inline constexpr std::string_view kFitText = "[by:整理者]\n";

struct FitCase {
    const char* name;
    std::string content;
    std::string front, end;     // the file after the insertion; the content itself when it fails
    std::string dryRun;         // "ENCODING\tLINEBREAK", or empty when the file fails
    const char* legacy = "gb18030";
    std::string text = std::string(kFitText);
    const char* reading = nullptr;  // the encoding the file reads in before and after, if any
};

inline std::vector<FitCase> fitCases() {
    const std::string gbkCrlf = gbk("[ti:月亮代表我的心]\r\n[ar:邓丽君]\r\n");
    const std::string gbkLf = gbk("[ti:月亮代表我的心]\n");
    const std::string big5 = inCode("CP950", "[ti:月亮代表我的心]\r\n");
    const std::string utf16le = "\xFF\xFE"s + inCode("UTF-16LE", "[ti:不了情]\r\n");
    const std::string utf16be = "\xFE\xFF"s + inCode("UTF-16BE", "不了情\n");
    const std::string utf32le = "\xFF\xFE\0\0"s + inCode("UTF-32LE", "月亮\r\n");
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s;
    // The 64 KiB sample ends after the lead byte of a two-byte character, or after two of
    // the three bytes of a UTF-8 one.
    std::string gbkCut = "x\r\n";
    while (gbkCut.size() < 80000) gbkCut += gbk("中");
    std::string utf8Cut = "x\n";
    while (utf8Cut.size() < 80000) utf8Cut += "中";
    const std::string latin1 = "Fran\xE7oise\r\nCaf\xE9 au lait\r\n";

    const std::string typed(kFitText);
    const std::string gbkTextCrlf = gbk("[by:整理者]\r\n");
    const std::string gbkTextLf = gbk("[by:整理者]\n");
    const std::string utf8Crlf = "[by:整理者]\r\n";
    return {
        {"GBK CRLF", gbkCrlf, gbkTextCrlf + gbkCrlf, gbkCrlf + gbkTextCrlf, "GB18030\tCRLF", "gb18030", typed,
         "GB18030"},
        {"GBK LF", gbkLf, gbkTextLf + gbkLf, gbkLf + gbkTextLf, "GB18030\tLF", "gb18030", typed, "GB18030"},
        {"UTF-8 CRLF", "[ti:月亮代表我的心]\r\n", utf8Crlf + "[ti:月亮代表我的心]\r\n",
         "[ti:月亮代表我的心]\r\n" + utf8Crlf, "UTF-8\tCRLF", "gb18030", typed, "UTF-8"},
        {"UTF-8 LF", "[ti:月亮]\n", typed + "[ti:月亮]\n", "[ti:月亮]\n" + typed, "UTF-8\tLF", "gb18030", typed,
         "UTF-8"},
        {"ASCII CRLF", "[ti:moon]\r\n", utf8Crlf + "[ti:moon]\r\n", "[ti:moon]\r\n" + utf8Crlf, "UTF-8\tCRLF"},
        {"UTF-8 mark CRLF", "\xEF\xBB\xBF[ti:月亮]\r\n", "\xEF\xBB\xBF" + utf8Crlf + "[ti:月亮]\r\n",
         "\xEF\xBB\xBF[ti:月亮]\r\n" + utf8Crlf, "UTF-8-BOM\tCRLF", "gb18030", typed, "UTF-8"},
        {"UTF-16 LE mark CRLF (不 is 0D 4E)", utf16le,
         "\xFF\xFE"s + inCode("UTF-16LE", utf8Crlf) + utf16le.substr(2), utf16le + inCode("UTF-16LE", utf8Crlf),
         "UTF-16LE\tCRLF", "gb18030", typed, "UTF-16"},
        {"UTF-16 BE mark LF (不 is 4E 0D)", utf16be, "\xFE\xFF"s + inCode("UTF-16BE", typed) + utf16be.substr(2),
         utf16be + inCode("UTF-16BE", typed), "UTF-16BE\tLF", "gb18030", typed, "UTF-16"},
        {"UTF-32 LE mark CRLF", utf32le, "\xFF\xFE\0\0"s + inCode("UTF-32LE", utf8Crlf) + utf32le.substr(4),
         utf32le + inCode("UTF-32LE", utf8Crlf), "UTF-32LE\tCRLF", "gb18030", typed, "UTF-32"},
        {"binary (PNG head: CRLF and NUL)", png, typed + png, png + typed, "AS-TYPED\tLF"},
        {"empty", "", typed, typed, "UTF-8\tLF"},
        {"Big5 with Big5 chosen", big5, inCode("CP950", utf8Crlf) + big5, big5 + inCode("CP950", utf8Crlf),
         "BIG5\tCRLF", "big5", typed, "CP950"},
        {"Big5 read as GB18030 by default", big5, gbkTextCrlf + big5, big5 + gbkTextCrlf, "GB18030\tCRLF", "gb18030",
         typed, "GB18030"},
        {"simplified Chinese into Big5 fails", big5, big5, big5, "", "big5", "[by:邓丽君]\n", "CP950"},
        {"GBK sample cut inside a character", gbkCut, gbkTextCrlf + gbkCut, gbkCut + gbkTextCrlf, "GB18030\tCRLF",
         "gb18030", typed, "GB18030"},
        {"UTF-8 sample cut inside a character", utf8Cut, typed + utf8Cut, utf8Cut + typed, "UTF-8\tLF", "gb18030",
         typed, "UTF-8"},
        {"bare CR", "[ti:moon]\r[ar:x]\r", "[by:整理者]\r[ti:moon]\r[ar:x]\r", "[ti:moon]\r[ar:x]\r[by:整理者]\r",
         "UTF-8\tCR"},
        {"Latin-1, not GBK", latin1, utf8Crlf + latin1, latin1 + utf8Crlf, "AS-TYPED\tCRLF", "gb18030", typed,
         "ISO-8859-1"},
    };
}

inline void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

}  // namespace quorvel::test
