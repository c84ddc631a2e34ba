#pragma once

class QMenuBar;
class QWidget;

namespace quorvel {

class HelpCommands;

// "帮助": the viewer, the homepage, the instructions and the About window.
class HelpMenu {
public:
    HelpMenu(QMenuBar* bar, QWidget* window, HelpCommands& help);
};

}  // namespace quorvel
