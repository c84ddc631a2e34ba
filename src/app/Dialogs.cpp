#include "Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace quorvel {

namespace {
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string bytes(const QString& s) { return s.toUtf8().toStdString(); }
}  // namespace

QString qtFileFilter(const std::string& filter) {
    const QStringList items = q(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        filters << items[i] + QStringLiteral(" (") + QString(items[i + 1]).replace(u';', u' ') + QChar(u')');
    return filters.join(u";;");
}

void QtDialogs::showMessage(const std::string& text, MessageIcon icon, const std::string& title) {
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon, q(title),
                    q(text), QMessageBox::Ok, parent_);
    box.exec();
}

DialogAnswer QtDialogs::askText(const std::string& prompt, const std::string& title) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, q(title), q(prompt), QLineEdit::Normal, QString(), &ok);
    return {ok, ok ? bytes(text) : std::string()};
}

std::string QtDialogs::browseFolder(const std::string& prompt) {
    const QString dir = QFileDialog::getExistingDirectory(parent_, q(prompt));
    return dir.isEmpty() ? std::string() : QFile::encodeName(dir).toStdString();
}

DialogAnswer QtDialogs::chooseFile(const std::string& filter) {
    const QString path = QFileDialog::getOpenFileName(parent_, QString(), QString(), qtFileFilter(filter));
    if (path.isEmpty()) return {};
    return {true, QFile::encodeName(path).toStdString()};
}

}  // namespace quorvel
