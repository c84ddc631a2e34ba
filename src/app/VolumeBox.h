#pragma once

#include "MountTable.h"

#include <QComboBox>

#include <functional>
#include <vector>

namespace quorvel {

// 驱动器框1: the mounted volumes for the drive search, by mount point, kept as bytes. Read
// again each time the list opens, since volumes come and go; nothing is chosen at start. A
// long mount point is shortened in the middle in the box and shown whole in its tooltip and
// in the open list.
class VolumeBox : public QComboBox {
    Q_OBJECT
public:
    using MountSource = std::function<std::vector<Mount>()>;

    explicit VolumeBox(QWidget* parent = nullptr);

    // Where the volumes come from; the kernel's mount table unless a test gives its own.
    void setMountSource(MountSource source);
    // Lists the volumes mounted now; the chosen one stays chosen while it is still there.
    void refresh();

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MountSource mounts_;
};

}  // namespace quorvel
