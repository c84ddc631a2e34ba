#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Where the trash put a file: trashFolder/files/name, described by
// trashFolder/info/name.trashinfo.
struct TrashedItem {
    std::string trashFolder;
    std::string name;
};

// What the clipboard holds in the two forms a list of files travels in.
struct ClipboardContent {
    // text/uri-list as its bytes: file:// addresses whose percent escapes keep every byte of
    // a name. Absent when the clipboard does not hold that form.
    std::optional<std::string> uriList;
    std::string text;  // the plain text, UTF-8; empty when there is none

    bool operator==(const ClipboardContent&) const = default;
};

// What the desktop does for us. Paths are byte strings and reach the desktop unchanged, so a
// name that is not valid UTF-8 still works.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;

    virtual ClipboardContent readClipboard() = 0;
    // Replaces what the clipboard holds by the forms given.
    virtual void writeClipboard(const ClipboardContent& content) = 0;

    // Each returns false when the desktop could not be asked; nobody waits for the program.
    virtual bool openFolder(const std::string& folder) = 0;
    virtual bool openAddress(const std::string& address) = 0;
    virtual bool openDocument(const std::string& path) = 0;
    // The desktop's plain-text editor, else the file's own default program, with the file as
    // its one argument.
    virtual bool openInTextEditor(const std::string& path) = 0;
    // argv[0] is the program's path; never run through a shell.
    virtual bool startProgram(const std::vector<std::string>& argv) = 0;

    // Moves the file (never a folder) to the desktop's trash and tells where it went. 0,
    // EISDIR for a folder, kNoTrash when its volume has no usable trash, kChangedMeanwhile
    // when another program swapped the entry meanwhile (nothing trashed), or an errno value.
    [[nodiscard]] virtual int moveToTrash(const std::string& path, TrashedItem& where) = 0;
    // Whether the trash of the volume path lies on would take a file there, by the rule
    // moveToTrash follows; false where it would answer kNoTrash.
    virtual bool hasUsableTrash(const std::string& path) = 0;

    // Puts the display into standby, where the desktop allows it.
    virtual void displayStandby() = 0;
};

}  // namespace quorvel
