#pragma once

#include "DesktopPort.h"

namespace quorvel {

// The desktop through Qt (the clipboard, the X server) and GIO, which takes file names as
// bytes where Qt's calls would take a QString and lose a name that is not UTF-8.
class QtDesktop : public DesktopPort {
public:
    ClipboardContent readClipboard() override;
    void writeClipboard(const ClipboardContent& content) override;
    bool openFolder(const std::string& folder) override;
    bool openAddress(const std::string& address) override;
    bool openDocument(const std::string& path) override;
    bool openInTextEditor(const std::string& path) override;
    bool startProgram(const std::vector<std::string>& argv) override;
    [[nodiscard]] int moveToTrash(const std::string& path, TrashedItem& where) override;
    bool hasUsableTrash(const std::string& path) override;
    void displayStandby() override;
};

}  // namespace quorvel
