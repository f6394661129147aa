#pragma once

#include "core/services/database_sync_service.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltra {

class AppExitButton;
class StartupStatusPanel;

// The first screen: runs the update check and the database synchronisation, then signs a
// student in offline and replaces itself with the class list.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    // For tests.
    bool isStartupBusy() const { return isStartupBusy_; }
    bool canSignIn() const { return canSignIn_; }
    bool isSigningIn() const { return isSigningIn_; }
    bool updateRequired() const { return updateRequired_; }
    QString startupStatus() const { return startupStatus_; }
    std::optional<QString> startupError() const { return startupError_; }

signals:
    // The start-up checks have finished (whatever their outcome).
    void startupChecksFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> runStartupChecks();
    QCoro::Task<> checkForUpdates();
    QCoro::Task<> syncDatabase();
    void onAuthStateChanged();
    void submitLogin();
    bool validateForm();
    void render();
    void placeExitButton();

    std::shared_ptr<AuthBloc> authBloc_;
    bool rememberMe_ = false;
    bool isSigningIn_ = false;
    bool isStartupBusy_ = true;
    bool canSignIn_ = false;
    bool updateRequired_ = false;
    bool startupStarted_ = false;
    bool renderedCanSignIn_ = false;
    QString startupStatus_ = QStringLiteral("Preparing application");
    std::optional<QString> startupError_;
    std::optional<DatabaseSyncProgress> syncProgress_;
    std::optional<DatabaseSyncResult> syncResult_;

    QLineEdit *usernameField_ = nullptr;
    QLineEdit *passwordField_ = nullptr;
    QLabel *usernameError_ = nullptr;
    QLabel *passwordError_ = nullptr;
    QCheckBox *rememberBox_ = nullptr;
    QPushButton *signInButton_ = nullptr;
    AppExitButton *exitButton_ = nullptr;
    StartupStatusPanel *statusPanel_ = nullptr;
    class ButtonSpinner;
    ButtonSpinner *buttonSpinner_ = nullptr;
};

}  // namespace veltra
