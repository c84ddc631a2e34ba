/*
 * Works out, from a sample of a target file, the encoding and line break that new text should
 * take, and produces the text in that form. fitFor reads a mark first. Without a mark, it tries
 * UTF-8 and then the legacy code page, and finds the first line break in units of the encoding it
 * found. FittedText keeps the UTF-8 text and its settings. It builds each encoding and line-break
 * form on first request and caches it until set is given different text or settings.
 */
#include "TextFit.h"

#include "TextEncoding.h"
#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

FileEncoding encodingOfMark(ByteOrderMark mark) {
    switch (mark) {
    case ByteOrderMark::Utf8: return FileEncoding::Utf8Bom;
    case ByteOrderMark::Utf16LE: return FileEncoding::Utf16LE;
    case ByteOrderMark::Utf16BE: return FileEncoding::Utf16BE;
    case ByteOrderMark::Utf32LE: return FileEncoding::Utf32LE;
    case ByteOrderMark::Utf32BE: return FileEncoding::Utf32BE;
    case ByteOrderMark::None: break;
    }
    // No mark leaves the encoding as typed.
    return FileEncoding::AsTyped;
}

ByteOrderMark markOf(FileEncoding encoding) {
    switch (encoding) {
    case FileEncoding::Utf8Bom: return ByteOrderMark::Utf8;
    case FileEncoding::Utf16LE: return ByteOrderMark::Utf16LE;
    case FileEncoding::Utf16BE: return ByteOrderMark::Utf16BE;
    case FileEncoding::Utf32LE: return ByteOrderMark::Utf32LE;
    case FileEncoding::Utf32BE: return ByteOrderMark::Utf32BE;
    // Utf8, Legacy and AsTyped have no mark, so markLength is 0 for them.
    default: return ByteOrderMark::None;
    }
}

// The first line break among bytes. A CR that ends a cut sample is taken for CRLF, by far
// the more common of the two.
LineBreak firstLineBreak(std::string_view s, bool cut) {
    const auto* lf = static_cast<const char*>(std::memchr(s.data(), '\n', s.size()));
    const std::size_t before = lf == nullptr ? s.size() : static_cast<std::size_t>(lf - s.data());
    // CR is searched for only before the first LF: in "a\nb\r" the LF wins, and in "a\r\nb" the CR
    // at 1 is followed by LF, giving CrLf. A sample with no break gives Lf.
    const auto* cr = static_cast<const char*>(std::memchr(s.data(), '\r', before));
    if (cr == nullptr) return LineBreak::Lf;
    const auto at = static_cast<std::size_t>(cr - s.data());
    if (at + 1 == s.size()) return cut ? LineBreak::CrLf : LineBreak::Cr;
    return s[at + 1] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
}

// The first line break among UTF-16 or UTF-32 code units in the given byte order: a byte
// 0D or 0A alone says nothing there (不 is 0D 4E in UTF-16LE).
LineBreak firstLineBreakInUnits(std::string_view s, std::size_t unit, bool bigEndian, bool cut) {
    auto unitAt = [&](std::size_t i) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < unit; ++k) {
            // Little-endian reads the unit's bytes from last to first: 0D 4E gives 0x4E0D (不), not
            // CR.
            const auto b = static_cast<unsigned char>(s[i + (bigEndian ? k : unit - 1 - k)]);
            value = value << 8 | b;
        }
        return value;
    };
    // A trailing partial unit of a cut sample is ignored.
    const std::size_t units = s.size() / unit;
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t u = unitAt(k * unit);
        if (u == '\n') return LineBreak::Lf;
        if (u != '\r') continue;
        if (k + 1 == units) return cut ? LineBreak::CrLf : LineBreak::Cr;
        return unitAt((k + 1) * unit) == '\n' ? LineBreak::CrLf : LineBreak::Cr;
    }
    return LineBreak::Lf;
}

}  // namespace

TextFit fitFor(std::string_view sample, bool cut, const FitSettings& settings) {
    const ByteOrderMark mark = detectByteOrderMark(sample.substr(0, std::min<std::size_t>(sample.size(), 4)));
    if (mark != ByteOrderMark::None) {
        const FileEncoding encoding = encodingOfMark(mark);
        // Without fitting, the mark still decides the encoding, but the line break stays as typed.
        if (!settings.fitToFile) return {encoding, LineBreak::AsTyped};
        const std::string_view rest = sample.substr(byteOrderMarkLength(mark));
        switch (mark) {
        case ByteOrderMark::Utf16LE: return {encoding, firstLineBreakInUnits(rest, 2, false, cut)};
        case ByteOrderMark::Utf16BE: return {encoding, firstLineBreakInUnits(rest, 2, true, cut)};
        case ByteOrderMark::Utf32LE: return {encoding, firstLineBreakInUnits(rest, 4, false, cut)};
        case ByteOrderMark::Utf32BE: return {encoding, firstLineBreakInUnits(rest, 4, true, cut)};
        // The UTF-8 mark ends up here: its text is searched byte by byte.
        default: return {encoding, firstLineBreak(rest, cut)};
        }
    }
    if (!settings.fitToFile) return {};
    // A marked UTF-16 or UTF-32 file was handled above. Zero bytes would pass the byte-wise checks
    // below as ASCII (skipAscii takes every byte below 0x80), so a sample holding one gets the
    // default fit.
    if (std::memchr(sample.data(), '\0', sample.size()) != nullptr) return {};
    // The line break is fitted even when neither encoding check passes.
    const LineBreak lineBreak = firstLineBreak(sample, cut);
    // UTF-8 is tried first, so pure ASCII, which is valid in both, counts as Utf8.
    if (cut ? charset::isValidUtf8AllowingCut(sample) : charset::isValidUtf8(sample))
        return {FileEncoding::Utf8, lineBreak};
    if (cut ? charset::isValidInAllowingCut(settings.legacy, sample) : charset::isValidIn(settings.legacy, sample))
        return {FileEncoding::Legacy, lineBreak};
    return {FileEncoding::AsTyped, lineBreak};
}

std::size_t markLength(FileEncoding encoding) { return byteOrderMarkLength(markOf(encoding)); }

std::string_view encodingLabel(FileEncoding encoding, charset::LegacyCodePage legacy) {
    switch (encoding) {
    case FileEncoding::Utf8: return "UTF-8";
    case FileEncoding::Utf8Bom: return "UTF-8-BOM";
    case FileEncoding::Utf16LE: return "UTF-16LE";
    case FileEncoding::Utf16BE: return "UTF-16BE";
    case FileEncoding::Utf32LE: return "UTF-32LE";
    case FileEncoding::Utf32BE: return "UTF-32BE";
    case FileEncoding::Legacy: return charset::label(legacy);
    case FileEncoding::AsTyped: break;
    }
    return "AS-TYPED";
}

std::string_view lineBreakLabel(LineBreak lineBreak) {
    switch (lineBreak) {
    case LineBreak::CrLf: return "CRLF";
    case LineBreak::Cr: return "CR";
    case LineBreak::Lf:
    case LineBreak::AsTyped: break;
    }
    return "LF";
}

std::string withLineBreaks(std::string_view text, LineBreak lineBreak) {
    if (lineBreak == LineBreak::AsTyped) return std::string(text);
    const std::string_view to = lineBreak == LineBreak::CrLf ? "\r\n" : lineBreak == LineBreak::Cr ? "\r" : "\n";
    std::string out;
    // The extra eighth is a guess at how many LFs grow into CRLF.
    out.reserve(text.size() + (lineBreak == LineBreak::CrLf ? text.size() / 8 : 0));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = text.find_first_of("\r\n", i);
        if (at == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, at - i));
        out.append(to);
        // CRLF counts as one break; a lone CR or LF counts as one as well. With Lf, "a\r\nb\rc"
        // becomes "a\nb\nc".
        i = at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1);
    }
    return out;
}

void FittedText::set(std::string_view utf8, const FitSettings& settings) {
    // The same text and settings keep every cached form.
    if (utf8 == utf8_ && settings == settings_) return;
    utf8_.assign(utf8);
    settings_ = settings;
    // Cached forms stay in forms_ but count as unmade, so each is rebuilt on its next request.
    made_.fill(false);
}

const std::optional<std::string>& FittedText::bytesFor(TextFit fit) {
    // One slot per encoding and line break, by enumerator order: the encoding times kBreaks plus
    // the line break.
    const std::size_t slot = static_cast<std::size_t>(fit.encoding) * kBreaks + static_cast<std::size_t>(fit.lineBreak);
    std::optional<std::string>& form = forms_[slot];
    if (made_[slot]) return form;
    // The slot is marked before it is built, so an empty result (a legacy encode that fails) is
    // cached as well and not retried.
    made_[slot] = true;
    const std::string broken = withLineBreaks(utf8_, fit.lineBreak);
    switch (fit.encoding) {
    case FileEncoding::Legacy:
        form = charset::encode(settings_.legacy, broken);
        break;
    case FileEncoding::Utf8:
    // AsTyped writes the UTF-8 text itself.
    case FileEncoding::AsTyped:
        form = broken;
        break;
    default:
        // The bytes hold no mark; markLength gives the length of the mark that goes before them.
        form = encodeForMark(broken, markOf(fit.encoding));
        break;
    }
    return form;
}

}  // namespace quorvel
