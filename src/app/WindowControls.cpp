/*
 * Carries out the command interfaces on the window's Qt widgets, converting between QString and
 * the commands' UTF-8 byte strings. Text options come from the TextOptions given at construction,
 * which must outlive this object. Menu actions are reached through members_ once their menus
 * register them with addMember().
 */
#include "WindowControls.h"

#include "TextConv.h"
#include "TextSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quorvel {

using textconv::bytes;
using textconv::text;

// Returned as UTF-8 bytes of the edit's plain text.
std::string WindowControls::insertionText() const { return bytes(w_.edit->toPlainText()); }
bool WindowControls::frontSelected() const { return w_.front->isChecked(); }
bool WindowControls::endSelected() const { return w_.end->isChecked(); }
bool WindowControls::fitToFile() const { return textOptions_.fitToFile(); }
charset::LegacyCodePage WindowControls::legacyCodePage() const { return textOptions_.legacyCodePage(); }
void WindowControls::setAddButtonCaption(const std::string& caption) { w_.addButton->setText(text(caption)); }

// The add button is reached directly; other members go through members_, and one not registered
// yet is ignored.
void WindowControls::setCommandEnabled(SelectionMember member, bool enabled) {
    if (member == SelectionMember::AddButton)
        w_.addButton->setEnabled(enabled);
    else if (auto it = members_.find(member); it != members_.end())
        it->second->setEnabled(enabled);
}

void WindowControls::setDropHintVisible(bool visible) { w_.dropHint->setVisible(visible); }
void WindowControls::setSelectAllChecked(bool checked) { w_.selectAll->setChecked(checked); }

std::string WindowControls::selectedVolume() const {
    // The mount point is kept as bytes: it may not be valid UTF-8.
    return w_.driveBox->currentData().toByteArray().toStdString();
}
std::string WindowControls::pattern() const { return bytes(w_.patternBox->currentText()); }
void WindowControls::setSearchCaption(const std::string& caption) { w_.searchButton->setText(text(caption)); }

}  // namespace quorvel
