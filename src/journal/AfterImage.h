#pragma once

// The new bytes of a rewrite too large to hold in memory or in the journal's entry: written
// to a file of the state folder (under its trust rules) and complete before the entry that
// names it, so that a rewrite stopped part-way is finished from it. Named after the journal
// whose entry uses it, removed with that journal.

#include "JournalFormat.h"

#include <string>
#include <string_view>

namespace quorvel {

class StateFolder;

namespace journal {

class JournalSession;

// The after-image's name for a journal's (kept, told or bad alike).
std::string afterImageOf(std::string_view journalName);

class AfterImage {
public:
    AfterImage() = default;
    // Removes the file unless kept for a recovery.
    ~AfterImage();
    AfterImage(const AfterImage&) = delete;
    AfterImage& operator=(const AfterImage&) = delete;

    // Makes a new, empty after-image for the session's journal (the session open). Its
    // writes count against hooks.
    [[nodiscard]] int create(JournalSession& session, IoHooks* hooks = nullptr);
    [[nodiscard]] int append(std::string_view bytes);
    // Complete: from here on an entry may name it. Forced to the disk when durable, as the
    // journal's own writes are (the price of surviving a power cut, not a kill).
    [[nodiscard]] int finish(bool durable = false);
    // The entry that names it was left unsettled: the file stays for the recovery.
    void keep() { keep_ = true; }

    // Opens the after-image name of the folder to read, when it is the user's alone and holds
    // exactly length bytes whose checksum is hash (all of them read once to tell). 0;
    // kChangedMeanwhile when it is not that file; or an errno.
    [[nodiscard]] int openToRead(const StateFolder& folder, const std::string& name, std::uint64_t length,
                                 std::uint64_t hash);

    [[nodiscard]] int read(char* data, std::size_t size, std::uint64_t offset) const;
    const std::string& name() const { return name_; }
    std::uint64_t length() const { return length_; }
    std::uint64_t hash() const { return hash_.value(); }

private:
    Fd fd_;
    int folder_ = -1;  // the state folder's descriptor, owned by the session
    std::string name_;
    std::uint64_t length_ = 0;
    StreamHash hash_;
    IoHooks* hooks_ = nullptr;
    bool keep_ = true;
};

}  // namespace journal
}  // namespace quorvel
