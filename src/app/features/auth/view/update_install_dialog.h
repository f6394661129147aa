#pragma once

#include "core/services/update_check_result.h"
#include "core/widgets/modal_dialog.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace veltra {

class Surface;

// The modal dialog that installs a required update. It cannot be dismissed: the way on is to
// install, which restarts the application. Only once an install has failed does it offer
// "Continue without updating" beside "Retry", which closes it with continueWithoutUpdating, so
// that a release that cannot be installed never locks a student out. Open it with
// ModalDialog::ask().
class UpdateInstallDialog : public ModalDialog {
    Q_OBJECT
public:
    using ProgressListener = std::function<void(int)>;
    // Installs with progress in whole percentages; completes when done, throws on failure.
    using InstallAction = std::function<QCoro::Task<>(ProgressListener)>;

    UpdateInstallDialog(UpdateCheckResult result, InstallAction install, QWidget *parent = nullptr);

    // The action the sign-in screen passes: VelopackUpdateService.downloadAndRestart.
    static InstallAction velopackInstallAction();

    static constexpr int contentWidth = 430;
    // The dialog's result when the student goes on with the installed version.
    static constexpr int continueWithoutUpdating = 2;

private:
    QCoro::Task<> installUpdate();
    void render();

    UpdateCheckResult result_;
    InstallAction install_;
    bool installing_ = false;
    std::optional<int> progress_;
    std::optional<QString> error_;

    QProgressBar *progressBar_ = nullptr;
    QLabel *progressText_ = nullptr;
    Surface *errorBox_ = nullptr;
    QLabel *errorText_ = nullptr;
    AppButton *installButton_ = nullptr;
    AppButton *continueButton_ = nullptr;
};

}  // namespace veltra
