#pragma once

class QMenuBar;

namespace quorvel {

class HelpCommands;
class Maintenance;
class SkinCommand;
class WindowControls;

// "选项": the list as a whole, the clipboard, the display, the MP3 rename and the skin.
class OptionsMenu {
public:
    OptionsMenu(QMenuBar* bar, WindowControls& controls, Maintenance& maintenance, HelpCommands& help,
                SkinCommand& skin);
};

}  // namespace quorvel
