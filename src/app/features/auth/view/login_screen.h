#pragma once

#include "core/services/database_sync_service.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace veltra {

class AppButton;
class AppExitButton;
class ServerClock;
class StartupStatusPanel;
class TextField;

// The first screen: runs the update check and the database synchronisation, then signs a
// student in offline and replaces itself with the class list.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    // "Linux desktop", "macOS desktop" or "Windows desktop": the platform the client runs on.
    static QString platformLine();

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
    void showClockWarning(const ServerClock &serverClock);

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

    TextField *username_ = nullptr;
    TextField *password_ = nullptr;
    QCheckBox *rememberBox_ = nullptr;
    AppButton *signInButton_ = nullptr;
    AppExitButton *exitButton_ = nullptr;
    StartupStatusPanel *statusPanel_ = nullptr;
    QLabel *clockLine_ = nullptr;  // under the status: this computer's clock is off
};

}  // namespace veltra
