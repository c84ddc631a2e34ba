#pragma once

#include "DesktopPort.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// Records every request as one line ("openFolder:/a/", "trash:/a/x.txt", "hasTrash:/a", ...). The clipboard
// is its text and its text/uri-list, if any; trash answers through a script (by default: moved, and the file is
// really removed so the test sees it gone).
class RecordingDesktop : public DesktopPort {
public:
    std::vector<std::string> calls;
    std::string clipboard;                      // its text
    std::optional<std::string> clipboardUris;  // its text/uri-list
    std::function<int(const std::string& path)> trash;
    // What the open requests answer: false stands for a desktop with no program for the path.
    bool opens = true;

    ClipboardContent readClipboard() override { return {clipboardUris, clipboard}; }
    void writeClipboard(const ClipboardContent& content) override {
        calls.push_back("setClipboard");
        clipboard = content.text;
        clipboardUris = content.uriList;
    }
    bool openFolder(const std::string& folder) override { return record("openFolder:" + folder) && opens; }
    bool openAddress(const std::string& address) override { return record("openAddress:" + address) && opens; }
    bool openDocument(const std::string& path) override { return record("openDocument:" + path) && opens; }
    bool openInTextEditor(const std::string& path) override {
        return record("openInTextEditor:" + path) && opens;
    }
    // What a start answers: false stands for a program that could not be started.
    bool starts = true;
    bool startProgram(const std::vector<std::string>& argv) override {
        std::string line = "start:";
        for (std::size_t i = 0; i < argv.size(); ++i) line += (i ? " " : "") + argv[i];
        return record(line) && starts;
    }
    // A trash that also tells where the file went (a real one in a temp folder), instead.
    std::function<int(const std::string& path, TrashedItem& where)> trashTo;
    int moveToTrash(const std::string& path, TrashedItem& where) override {
        calls.push_back("trash:" + path);
        if (trashTo) return trashTo(path, where);
        return trash ? trash(path) : 0;
    }
    // Whether a path's volume has a usable trash; by default every one has.
    std::function<bool(const std::string& path)> hasTrash;
    bool hasUsableTrash(const std::string& path) override {
        calls.push_back("hasTrash:" + path);
        return hasTrash ? hasTrash(path) : true;
    }
    void displayStandby() override { calls.push_back("standby"); }

private:
    bool record(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
};

}  // namespace quorvel::test
