/*
 * A fixed-size modal dialog that shows the program's about text.
 */
#pragma once

#include <QDialog>

namespace quorvel {

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
};

}  // namespace quorvel
