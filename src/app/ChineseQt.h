#pragma once

#include <QApplication>

#include <memory>

namespace quorvel {

// Creates the application with Qt in Chinese (China) whatever the system's locale: its own
// texts (dialog buttons, the edit box's menu) from Qt's zh_CN translations, and the sizes,
// dates and type names of its file dialogs. The C library and the programs started from here
// keep the user's locale. argc must outlive the application.
std::unique_ptr<QApplication> createChineseApplication(int& argc, char** argv);

}  // namespace quorvel
