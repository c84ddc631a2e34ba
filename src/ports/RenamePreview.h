#pragma once

#include <string>
#include <vector>

namespace quorvel {

// What the user may change about an MP3 rename before it runs.
struct RenameChoices {
    // Characters file names may not hold become their full-width look-alikes, control
    // characters go, instead of the file failing.
    bool replaceForbidden = false;
    // A lyric file beside a song (same base name, ".lrc" in any case) moves along with it.
    bool lyrics = true;

    bool operator==(const RenameChoices&) const = default;
};

// One file of a rename: a ticked entry, or a lyric file that follows the song before it.
struct RenameOutcome {
    std::string source;
    std::string target;  // empty when the file could not be read
    int error = 0;
    bool inPlace = false;  // already at its target: a success, left alone
    bool lyric = false;

    bool operator==(const RenameOutcome&) const = default;
};

// A rename planned but not yet run, as the user checks it: every file with the path it goes
// to or the reason it will fail.
class RenamePreview {
public:
    virtual ~RenamePreview() = default;
    virtual const std::vector<RenameOutcome>& lines() const = 0;
    // Where the files go, ending in "/": every target is this and a new name (which may itself
    // hold a "/" that makes it fail).
    virtual std::string folder() const = 0;
    virtual RenameChoices choices() const = 0;
    // Plans again under other choices (from the tags already read); lines() follows.
    virtual void choose(RenameChoices choices) = 0;
};

}  // namespace quorvel
