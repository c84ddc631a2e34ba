#pragma once

#include "DesktopPort.h"
#include "Trash.h"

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
    int moveToTrash(const std::string& path, TrashedItem& where) override { return trash_.moveToTrash(path, where); }
    bool hasUsableTrash(const std::string& path) override { return trash_.hasUsableTrash(path); }
    void displayStandby() override {}

private:
    DesktopTrash trash_;
};

}  // namespace quorvel::cli
