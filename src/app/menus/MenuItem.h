#pragma once

#include "TextConv.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <utility>

namespace quorvel {

// One item: its caption is also its objectName, so tests and skins find it by caption.
template <typename Command>
QAction* addMenuItem(QMenu* menu, const char* caption, Command&& command) {
    QAction* action = menu->addAction(textconv::text(caption));
    action->setObjectName(textconv::text(caption));
    QObject::connect(action, &QAction::triggered, menu, std::forward<Command>(command));
    return action;
}

inline QMenu* addTopMenu(QMenuBar* bar, const char* caption) {
    QMenu* menu = bar->addMenu(textconv::text(caption));
    menu->setObjectName(textconv::text(caption));
    return menu;
}

}  // namespace quorvel
