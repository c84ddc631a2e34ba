#pragma once

#include "DesktopPort.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel::test {

// Records every request as one line ("openFolder:/a/", "trash:/a/x.txt", "hasTrash:/a", ...). The clipboard
// is a plain string; trash answers through a script (by default: moved, and the file is
// really removed so the test sees it gone).
class RecordingDesktop : public DesktopPort {
public:
    std::vector<std::string> calls;
    std::string clipboard;
    std::function<int(const std::string& path)> trash;
    // What the open requests answer: false stands for a desktop with no program for the path.
    bool opens = true;

    std::string clipboardText() override { return clipboard; }
    void setClipboardText(const std::string& text) override {
        calls.push_back("setClipboard");
        clipboard = text;
    }
    bool openFolder(const std::string& folder) override { return record("openFolder:" + folder) && opens; }
    bool openAddress(const std::string& address) override { return record("openAddress:" + address) && opens; }
    bool openDocument(const std::string& path) override { return record("openDocument:" + path) && opens; }
    bool openInTextEditor(const std::string& path) override {
        return record("openInTextEditor:" + path) && opens;
    }
    bool startProgram(const std::vector<std::string>& argv) override {
        std::string line = "start:";
        for (std::size_t i = 0; i < argv.size(); ++i) line += (i ? " " : "") + argv[i];
        return record(line);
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
