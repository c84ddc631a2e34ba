#pragma once

#include "DesktopPort.h"
#include "Trash.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel::cli {

// The desktop as a terminal has it: no clipboard, no programs to open things with, only the
// trash (what an undo of a copy needs).
class TerminalDesktop : public DesktopPort {
public:
    ClipboardContent readClipboard() override { return {}; }
    void writeClipboard(const ClipboardContent&) override {}
    bool openFolder(const std::string&) override { return false; }
    bool openAddress(const std::string&) override { return false; }
    bool openDocument(const std::string&) override { return false; }
    bool openInTextEditor(const std::string&) override { return false; }
    bool startProgram(const std::vector<std::string>&) override { return false; }
    int moveToTrash(const std::string& path, TrashedItem& where) override {
        const int error = trash_.moveToTrash(path, where);
        if (error == 0 && onTrashed) onTrashed(path);
        return error;
    }
    bool hasUsableTrash(const std::string& path) override { return trash_.hasUsableTrash(path); }
    void displayStandby() override {}

    // Told of each file the trash took.
    std::function<void(const std::string&)> onTrashed;

private:
    DesktopTrash trash_;
};

}  // namespace quorvel::cli
