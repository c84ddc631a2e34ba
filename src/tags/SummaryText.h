/*
 * Builds the one-line TagSummary text for a TagInfo from its kind and fields, and makes the
 * TagInfo for a file that cannot be found.
 */
#pragma once

#include "TagReaders.h"

#include <initializer_list>

namespace quorvel::summarytext {

// The TagSummary of the fields. The two forms order their later values differently.
inline TagSummary compose(const TagInfo& tag) {
    // Appends each value unescaped after the prefix, with a comma between values and none at the
    // end, so seven empty ID3v1 values give "v1,,,,,,,".
    auto join = [](std::string_view prefix, std::initializer_list<const std::string*> values) {
        TagSummary text(prefix);
        bool first = true;
        for (const std::string* value : values) {
            if (!first) text += ',';
            first = false;
            text += *value;
        }
        return text;
    };
    switch (tag.kind) {
    case TagInfo::Kind::NoTag:
        return {};
    case TagInfo::Kind::FileMissing:
        return TagSummary(kFileMissingText);
    case TagInfo::Kind::Id3v1:
        return join("v1,", {&tag.title, &tag.artist, &tag.album, &tag.year, &tag.comment, &tag.track, &tag.genre});
    case TagInfo::Kind::Id3v2:
        return join("v2,", {&tag.title, &tag.artist, &tag.album, &tag.track, &tag.year, &tag.comment, &tag.genre,
                            &tag.encodedBy, &tag.copyright, &tag.userUrl});
    }
    // Only a kind outside the four cases gets here, and it gives the same empty text as NoTag.
    return {};
}

inline TagInfo missingFile() {
    TagInfo tag;
    tag.kind = TagInfo::Kind::FileMissing;
    // For FileMissing, compose looks only at the kind, so all fields stay empty and the summary is
    // kFileMissingText.
    tag.summary = compose(tag);
    return tag;
}

}  // namespace quorvel::summarytext
