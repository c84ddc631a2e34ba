#include "VolumeBox.h"

#include "TextConv.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace quorvel {

VolumeBox::VolumeBox(QWidget* parent) : QComboBox(parent), mounts_([] { return readMountTable(); }) {
    view()->setTextElideMode(Qt::ElideNone);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    refresh();
}

void VolumeBox::setMountSource(MountSource source) {
    mounts_ = std::move(source);
    refresh();
}

void VolumeBox::refresh() {
    const QByteArray chosen = currentData().toByteArray();
    const bool wasChosen = currentIndex() >= 0;
    {
        const QSignalBlocker quiet(this);
        clear();
        for (const Mount& v : searchableVolumes(mounts_()))
            addItem(textconv::displayPath(v.point), QByteArray::fromStdString(v.point));
    }
    setCurrentIndex(wasChosen ? findData(chosen) : -1);
    setToolTip(currentText());
}

void VolumeBox::showPopup() {
    refresh();
    // The open list is as wide as its longest mount point, not as narrow as the box.
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, view()->sizeHintForIndex(model()->index(i, 0)).width());
    view()->setMinimumWidth(widest + view()->verticalScrollBar()->sizeHint().width() + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

void VolumeBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace quorvel
