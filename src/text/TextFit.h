#pragma once

#include "LegacyCodePage.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Whether inserted text is fitted to each file, and the code page of the user's older files.
struct FitSettings {
    bool fitToFile = true;
    charset::LegacyCodePage legacy = charset::kDefaultLegacyCodePage;
    bool operator==(const FitSettings&) const = default;
};

// The encoding the text takes in one file. AsTyped: the text's own bytes (a binary file,
// a file in no encoding we can tell, or fitting turned off).
enum class FileEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Legacy, AsTyped };
// The line break every line break of the text becomes; AsTyped keeps the text's own.
enum class LineBreak { Lf, CrLf, Cr, AsTyped };

struct TextFit {
    FileEncoding encoding = FileEncoding::AsTyped;
    LineBreak lineBreak = LineBreak::AsTyped;
    bool operator==(const TextFit&) const = default;
};

// The head of a file that decides its fit.
inline constexpr std::size_t kFitSampleBytes = 64 * 1024;

// The fit of a file whose first bytes are sample: all of the file unless cut, in which
// case the sample's last character may be cut short. A byte-order mark decides the
// encoding (fitted or not); otherwise, fitted: a NUL byte means binary (as typed, breaks
// too), ASCII or UTF-8 means UTF-8, text that reads in the legacy code page means that page,
// anything else as typed. The line break is the sample's first one (code units for UTF-16
// and UTF-32), LF when there is none.
TextFit fitFor(std::string_view sample, bool cut, const FitSettings& settings);

// The length of the byte-order mark that an encoding implies (the text goes after it).
std::size_t markLength(FileEncoding encoding);

// For reports: UTF-8, UTF-8-BOM, UTF-16LE, UTF-16BE, UTF-32LE, UTF-32BE, the legacy code
// page's label, AS-TYPED; CRLF, CR, LF (the typed text's own breaks read as LF, the
// edit box's).
std::string_view encodingLabel(FileEncoding encoding, charset::LegacyCodePage legacy);
std::string_view lineBreakLabel(LineBreak lineBreak);

// The text with each of its line breaks (CRLF, LF or a lone CR) made the given one.
std::string withLineBreaks(std::string_view text, LineBreak lineBreak);

// The text of a batch and the forms it takes in the files: each form is made on first
// need and kept for as long as neither the text nor the settings change.
class FittedText {
public:
    FittedText() = default;
    FittedText(std::string_view utf8, const FitSettings& settings) { set(utf8, settings); }

    // The text (UTF-8, as the edit box holds it) and settings for the next files.
    void set(std::string_view utf8, const FitSettings& settings);
    const FitSettings& settings() const { return settings_; }
    bool empty() const { return utf8_.empty(); }

    // The bytes for a file of this fit; nothing when the file's encoding cannot hold the text.
    const std::optional<std::string>& bytesFor(TextFit fit);

private:
    static constexpr std::size_t kEncodings = 8, kBreaks = 4;

    std::string utf8_;
    FitSettings settings_;
    std::array<bool, kEncodings * kBreaks> made_{};
    std::array<std::optional<std::string>, kEncodings * kBreaks> forms_;
};

}  // namespace quorvel
