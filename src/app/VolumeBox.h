#pragma once

#include "MountTable.h"

#include <QComboBox>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// 驱动器框1: the volumes for the drive search, read again each time the list opens, since
// volumes come and go; nothing is chosen at start. The open list shows each as
// "名称 (挂载点) – 可用 X GB / 共 Y GB"; the box shows the chosen mount point, shortened in
// the middle when long, and the whole line in its tooltip. The mount point is kept as bytes.
//
// Sizes and labels are asked on a thread of their own for each volume, so a share that does
// not answer never holds the window: it reads "正在读取…", and "无法读取" once the wait is
// over (a late answer shows from the next opening on). A volume never has two questions open.
class VolumeBox : public QComboBox {
    Q_OBJECT
public:
    using MountSource = std::function<std::vector<Mount>()>;
    // What the system tells of the volume mounted at a point.
    struct Space {
        bool known = false;   // false: it could not tell
        std::string label;    // the file system's label; empty for none
        std::uint64_t free = 0;   // bytes the user may still write
        std::uint64_t total = 0;
    };
    // Runs on a thread of its own: it may block as long as the volume does.
    using SpaceSource = std::function<Space(const std::string& point)>;

    explicit VolumeBox(QWidget* parent = nullptr);
    ~VolumeBox() override;

    // Where the volumes come from; the kernel's mount table unless a test gives its own.
    void setMountSource(MountSource source);
    // Where sizes and labels come from; QStorageInfo unless a test gives its own.
    void setSpaceSource(SpaceSource source) { spaces_ = std::move(source); }
    // How long a volume may take to answer before it reads "无法读取".
    void setAnswerWait(int ms) { waitMs_ = ms; }
    // Lists the volumes mounted now and asks for their sizes; the chosen one stays chosen
    // while it is still there.
    void refresh();

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Question;
    void ask(const std::string& point);
    void takeAnswers();
    void showLine(int index);

    MountSource mounts_;
    SpaceSource spaces_;
    int waitMs_ = 3000;
    std::vector<Mount> listed_;                                  // by index of the items
    std::map<std::string, std::shared_ptr<Question>> asked_;     // the latest question per point
    std::map<std::string, Space> answered_;                      // the latest answer per point
    QTimer answers_;
};

// "可用 12.3 GB / 共 50.0 GB" (1 GB = 10^9 bytes, as file managers count).
QString volumeSpaceText(std::uint64_t free, std::uint64_t total);

}  // namespace quorvel
