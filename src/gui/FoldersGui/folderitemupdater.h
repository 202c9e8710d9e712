#pragma once

#include "gui/accounts/accountstate.h"
#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>

#include <chrono>
#include <functional>

namespace VXS {

class FolderItem;
class ProgressInfo;

/**
 * Keeps one FolderItem in step with its folder: state changes (with the error
 * rows of a failed run), progress during a run at most once a second, the
 * account's connection and the space's picture. Its item owns and deletes it.
 */
class TESSARYN_GUI_EXPORT FolderItemUpdater : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("libsync/progressdispatcher.h")

public:
    /** Nanoseconds on a monotonic clock. */
    using Clock = std::function<std::chrono::nanoseconds()>;

    /** Progress reports closer together than this update the row once. */
    static constexpr std::chrono::nanoseconds progressInterval{1'000'000'000};

    explicit FolderItemUpdater(FolderItem *item);
    ~FolderItemUpdater() override;

    /** Replaces the steady clock of every updater; an empty one restores it. Tests step time with it. */
    static void setClock(Clock clock);

public Q_SLOTS:
    void onSyncStateChanged();
    void onAccountStateChanged(VXS::AccountState::State state);
    void onSpaceChanged();
    void onProgress(const VXS::ProgressInfo &progress);
    void onImageChanged();

private:
    static std::chrono::nanoseconds now();
    void subscribeImage();
    void dropImage();
    void appendErrorRows();
    void removeErrorRows();

    FolderItem *_item;
    QMetaObject::Connection _progressConnection;
    QMetaObject::Connection _imageConnection;
    // 0: no update since the last propagation phase began.
    std::chrono::nanoseconds _lastProgressUpdate{0};
};

} // namespace VXS
