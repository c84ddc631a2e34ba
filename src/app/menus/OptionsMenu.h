#pragma once

#include "LegacyCodePage.h"

#include <utility>
#include <vector>

class QAction;
class QMenuBar;

namespace quorvel {

class Adding;
class HelpCommands;
class Maintenance;
class RenameMp3Files;
class SkinCommand;
class TextOptions;
class WindowControls;

// "选项": the list as a whole, the clipboard, the display, the MP3 rename, the skin, and
// how inserted text meets the user's files.
class OptionsMenu {
public:
    OptionsMenu(QMenuBar* bar, WindowControls& controls, Adding& adding, Maintenance& maintenance,
                RenameMp3Files& rename, HelpCommands& help, SkinCommand& skin, TextOptions& textOptions);

    // Checks the items that show the text options as they stand (after they are loaded).
    void showTextOptions();

private:
    TextOptions& textOptions_;
    QAction* fitItem_ = nullptr;
    std::vector<std::pair<QAction*, charset::LegacyCodePage>> legacyItems_;
};

}  // namespace quorvel
