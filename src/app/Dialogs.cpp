#include "Dialogs.h"

#include "RenamePreviewDialog.h"
#include "TextConv.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace quorvel {

using textconv::text;

QString qtFileFilter(const std::string& filter) {
    const QStringList items = text(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        filters << items[i] + QStringLiteral(" (") + QString(items[i + 1]).replace(u';', u' ') + QChar(u')');
    return filters.join(u";;");
}

void QtDialogs::showMessage(const std::string& message, MessageIcon icon, const std::string& title) {
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon, text(title),
                    text(message), QMessageBox::Ok, parent_);
    box.exec();
}

DialogAnswer QtDialogs::askText(const std::string& prompt, const std::string& title) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, text(title), text(prompt), QLineEdit::Normal, QString(), &ok);
    return {ok, ok ? textconv::bytes(answer) : std::string()};
}

bool QtDialogs::askYesNo(const std::string& question, const std::string& title) {
    QMessageBox box(QMessageBox::Question, text(title), text(question), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::browseFolder(const std::string& prompt) {
    const QString dir = QFileDialog::getExistingDirectory(parent_, text(prompt));
    return dir.isEmpty() ? std::string() : textconv::pathBytes(dir);
}

DialogAnswer QtDialogs::chooseFile(const std::string& filter, const std::string& startFolder) {
    // The descriptions already name their patterns; Qt would add them a second time.
    const QString path = QFileDialog::getOpenFileName(parent_, QString(), textconv::displayPath(startFolder),
                                                      qtFileFilter(filter), nullptr,
                                                      QFileDialog::HideNameFilterDetails);
    if (path.isEmpty()) return {};
    return {true, textconv::pathBytes(path)};
}

bool QtDialogs::previewRename(RenamePreview& preview) {
    RenamePreviewDialog dialog(parent_, preview);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace quorvel
