#pragma once

#include "core/services/database_sync_service.h"
#include "core/widgets/surface.h"

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace veltra {

class AppButton;
class BusyIndicator;
class IconLabel;

// The status box of the sign-in screen's start-up checks: a spinner while busy (else a check
// mark, or an information icon in the error colour), the status in bold, the action ("Retry")
// when there is an error and an action, the progress of a running synchronisation, the error
// text and the record count of the last successful synchronisation. Status changes are
// announced to screen readers.
class StartupStatusPanel : public Surface {
    Q_OBJECT
public:
    explicit StartupStatusPanel(QWidget *parent = nullptr);

    void setData(bool busy, const QString &status, const std::optional<QString> &error,
                 const std::optional<DatabaseSyncProgress> &progress, const std::optional<DatabaseSyncResult> &result,
                 const QString &actionLabel, std::function<void()> action);

private:
    BusyIndicator *spinner_;
    IconLabel *icon_;
    QLabel *status_;
    AppButton *action_;
    QProgressBar *progress_;
    QLabel *error_;
    QLabel *records_;
    std::function<void()> onAction_;
};

}  // namespace veltra
