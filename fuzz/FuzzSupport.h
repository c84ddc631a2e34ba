#pragma once

// Shared by the tag reader fuzz targets: the input as a real file (the readers take a path)
// and the properties every result must have, whatever the bytes.

#include "TagReaders.h"
#include "TagText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#define FUZZ_REQUIRE(condition)                                              \
    do {                                                                     \
        if (!(condition)) {                                                  \
            std::fprintf(stderr, "requirement failed: %s\n", #condition);   \
            std::abort();                                                    \
        }                                                                    \
    } while (false)

namespace fuzzsupport {

// One scratch file per process, rewritten for every input.
class ScratchFile {
public:
    ScratchFile() {
        path_ = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
        fd_ = ::mkstemp(path_.data());
        FUZZ_REQUIRE(fd_ >= 0);
    }
    ~ScratchFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& write(const std::uint8_t* data, std::size_t size) {
        FUZZ_REQUIRE(::ftruncate(fd_, 0) == 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            FUZZ_REQUIRE(n > 0);
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    std::string path_;
    int fd_ = -1;
};

inline const std::string& asFile(const std::uint8_t* data, std::size_t size) {
    static ScratchFile file;
    return file.write(data, size);
}

// Written apart from the readers' own decoding, so that it checks it: decodes each sequence
// and rejects overlong forms, surrogates and code points past U+10FFFF.
inline bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
        if (length == 0 || i + length > s.size()) return false;
        std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// A legacy code page picked by something about the input other than its bytes.
inline quorvel::charset::LegacyCodePage pageFor(std::size_t size) {
    return quorvel::charset::kLegacyCodePages[size % std::size(quorvel::charset::kLegacyCodePages)];
}

inline std::string joined(std::string_view prefix, std::initializer_list<const std::string*> values) {
    std::string out(prefix);
    for (const std::string* v : values) out += *v + ",";
    out.pop_back();
    return out;
}

// Kind, fields and summary agree, every text is UTF-8 and no value is longer than the cap.
inline void checkTag(const quorvel::TagInfo& t) {
    using Kind = quorvel::TagInfo::Kind;
    for (const std::string* field : {&t.title, &t.artist, &t.album, &t.track, &t.year, &t.comment, &t.genre,
                                     &t.encodedBy, &t.copyright, &t.userUrl, &t.summary})
        FUZZ_REQUIRE(isUtf8(*field));
    for (const std::string* field : {&t.title, &t.artist, &t.album, &t.track, &t.year, &t.comment, &t.genre,
                                     &t.encodedBy, &t.copyright, &t.userUrl})
        FUZZ_REQUIRE(field->size() <= quorvel::tagtext::kTextCap);
    switch (t.kind) {
    case Kind::NoTag:
        FUZZ_REQUIRE(t.summary.empty());
        break;
    case Kind::FileMissing:
        FUZZ_REQUIRE(false);  // the input is always there
        break;
    case Kind::Id3v1:
        FUZZ_REQUIRE(t.summary ==
                     joined("v1,", {&t.title, &t.artist, &t.album, &t.year, &t.comment, &t.track, &t.genre}));
        FUZZ_REQUIRE(t.encodedBy.empty() && t.copyright.empty() && t.userUrl.empty());
        break;
    case Kind::Id3v2:
        FUZZ_REQUIRE(t.summary == joined("v2,", {&t.title, &t.artist, &t.album, &t.track, &t.year, &t.comment,
                                                 &t.genre, &t.encodedBy, &t.copyright, &t.userUrl}));
        break;
    }
}

}  // namespace fuzzsupport
