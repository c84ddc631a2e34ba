#pragma once

class QMenuBar;

namespace quorvel {

class Adding;
class HelpCommands;
class Maintenance;
class RenameMp3Files;
class SkinCommand;
class WindowControls;

// "选项": the list as a whole, the clipboard, the display, the MP3 rename and the skin.
class OptionsMenu {
public:
    OptionsMenu(QMenuBar* bar, WindowControls& controls, Adding& adding, Maintenance& maintenance,
                RenameMp3Files& rename, HelpCommands& help, SkinCommand& skin);
};

}  // namespace quorvel
