#pragma once

#include "core/services/update_check_result.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace veltra {

// The modal dialog that installs a required update. It cannot be dismissed: the only way on
// is to install, which restarts the application. Open it with open() and await finished.
class UpdateInstallDialog : public QDialog {
    Q_OBJECT
public:
    using ProgressListener = std::function<void(int)>;
    // Installs with progress in whole percentages; completes when done, throws on failure.
    using InstallAction = std::function<QCoro::Task<>(ProgressListener)>;

    UpdateInstallDialog(UpdateCheckResult result, InstallAction install, QWidget *parent = nullptr);

    // The action the sign-in screen passes: VelopackUpdateService.downloadAndRestart.
    static InstallAction velopackInstallAction();

    bool isInstalling() const { return installing_; }
    std::optional<int> progress() const { return progress_; }
    std::optional<QString> error() const { return error_; }

    // Back and Escape do nothing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> installUpdate();
    void render();
    void updateSpinner();

    UpdateCheckResult result_;
    InstallAction install_;
    bool installing_ = false;
    std::optional<int> progress_;
    std::optional<QString> error_;

    QProgressBar *progressBar_ = nullptr;
    QLabel *progressText_ = nullptr;
    QWidget *errorBox_ = nullptr;
    QLabel *errorText_ = nullptr;
    QPushButton *installButton_ = nullptr;
    QTimer *spinnerTimer_ = nullptr;
    int spinnerAngle_ = 0;
};

}  // namespace veltra
