#include "features/auth/view/login_screen.h"

#include "core/config/app_config.h"
#include "core/di/injection_container.h"
#include "core/logging.h"
#include "core/services/server_clock.h"
#include "core/services/update_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/app_version_label.h"
#include "core/widgets/kit_accessibility.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/page_scroll.h"
#include "core/widgets/text_field.h"
#include "features/auth/view/signed_in_page.h"
#include "features/auth/view/startup_status_panel.h"
#include "features/auth/view/update_install_dialog.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace veltra {

namespace {

// The first text goes with a locked form, the second with a form unlocked because an earlier
// synchronisation succeeded.
const QString kSyncRequiredError = QStringLiteral("Sync failed. Sign in requires at least one successful sync.");
const QString kPreviousSyncError = QStringLiteral("Sync failed. Existing local data is still available.");

// The left panel: the application name at the top; the portal title, the platform and the
// version at the bottom, on the primary colour.
QWidget *buildSidePanel(QWidget *parent) {
    const ColorScheme &c = AppTheme::light().colors();
    auto *side = new QWidget(parent);
    // A plain QWidget paints no background of its own unless auto-fill is on; the fill then takes
    // the Window colour of the palette set below.
    side->setAutoFillBackground(true);
    QPalette palette = side->palette();
    palette.setColor(QPalette::Window, c.primary);
    side->setPalette(palette);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(48, 48, 48, 40);
    layout->setSpacing(8);
    auto *appName = new QLabel(AppConfig::appName(), side);
    AppTheme::setTextStyle(appName, TextRole::brand, c.onPrimary);
    appName->setWordWrap(true);
    layout->addWidget(appName);
    layout->addStretch();
    auto *portal = new QLabel(QStringLiteral("Examination Portal"), side);
    AppTheme::setTextStyle(portal, TextRole::display, c.onPrimary);
    portal->setWordWrap(true);
    layout->addWidget(portal);
    auto *platform = new QLabel(LoginScreen::platformLine(), side);
    AppTheme::setTextStyle(platform, TextRole::bodyLarge, AppTheme::withAlpha(c.onPrimary, 0.72));
    layout->addWidget(platform);
    layout->addSpacing(12);
    layout->addWidget(new AppVersionLabel(AppVersionLabel::Background::primary, side));
    return side;
}

// Read with the decoder the file name names: finding one by probing loads every image format
// plug-in there is (four libraries) before the first frame. A name that says nothing, or the
// wrong thing, is still read by probing.
QImage readImage(const QString &path) {
    QImageReader named(path, QFileInfo(path).suffix().toLower().toLatin1());
    named.setAutoDetectImageFormat(false);
    QImage image = named.read();
    if (image.isNull()) image = QImageReader(path).read();
    return image;
}

}  // namespace

// The preprocessor picks the text, so a build contains just one; a platform that is neither macOS
// nor Windows gets the Linux text.
QString LoginScreen::platformLine() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS desktop");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows desktop");
#else
    return QStringLiteral("Linux desktop");
#endif
}

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    // First in the Tab order, as it is first in reading order (top right, above the form).
    exitButton_ = new AppExitButton(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Right panel: a centred column at most 420 pixels wide.
    auto *formSide = new QWidget(this);
    // With large text on a small screen the form scrolls rather than being cut. Given to the
    // scroll area while empty: the area measures its page at once, before the first layout.
    auto *formScroll = pageScroll(formSide, this);
    auto *formOuter = new QVBoxLayout(formSide);
    formOuter->setContentsMargins(32, 32, 32, 32);
    auto *column = new QWidget(formSide);
    column->setMaximumWidth(420);
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    auto *logo = new QLabel(column);
    const QPixmap logoPixmap = QPixmap::fromImage(readImage(AppConfig::assetPath(AppConfig::appLogoAsset())));
    if (!logoPixmap.isNull()) {
        const qreal dpr = devicePixelRatioF();
        QPixmap scaled = logoPixmap.scaled(QSize(88, 88) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        logo->setPixmap(scaled);
    }
    logo->setAccessibleName(AppConfig::appName());
    logo->setAlignment(Qt::AlignHCenter);
    form->addWidget(logo);
    form->addSpacing(16);

    auto *heading = new QLabel(QStringLiteral("Sign In"), column);
    AppTheme::setTextStyle(heading, TextRole::headline);
    heading->setAlignment(Qt::AlignHCenter);
    form->addWidget(heading);
    form->addSpacing(20);

    statusPanel_ = new StartupStatusPanel(column);
    form->addWidget(statusPanel_);
    clockLine_ = new QLabel(column);
    clockLine_->setWordWrap(true);
    clockLine_->setContentsMargins(4, 8, 4, 0);
    AppTheme::setTextStyle(clockLine_, TextRole::caption, AppTheme::light().colors().error);
    clockLine_->hide();
    form->addWidget(clockLine_);
    form->addSpacing(20);

    username_ = new TextField(QStringLiteral("Username"), QStringLiteral("Username"), QStringLiteral("person"), column);
    form->addWidget(username_);
    form->addSpacing(14);
    password_ = new TextField(QStringLiteral("Password"), QStringLiteral("Password"), QStringLiteral("lock"), column);
    password_->field()->setEchoMode(QLineEdit::Password);
    form->addWidget(password_);
    form->addSpacing(14);

    rememberBox_ = new QCheckBox(QStringLiteral("Remember me"), column);
    form->addWidget(rememberBox_);
    form->addSpacing(18);

    signInButton_ = new AppButton(ButtonKind::filled, QStringLiteral("login"), QStringLiteral("Sign in"), column);
    signInButton_->setMinimumHeight(48);
    form->addWidget(signInButton_);

    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    formOuter->addStretch();
    formOuter->addLayout(centre);
    formOuter->addStretch();

    row->addWidget(buildSidePanel(this), 4);
    row->addWidget(formScroll, 5);

    exitButton_->raise();

    setTabOrder(username_->field(), password_->field());
    setTabOrder(password_->field(), rememberBox_);
    setTabOrder(rememberBox_, signInButton_);

    // A message under a field goes once the student types in it.
    connect(username_->field(), &QLineEdit::textEdited, this, [this] { username_->setError(std::nullopt); });
    connect(password_->field(), &QLineEdit::textEdited, this, [this] { password_->setError(std::nullopt); });
    connect(username_->field(), &QLineEdit::returnPressed, this, &LoginScreen::submitLogin);
    connect(password_->field(), &QLineEdit::returnPressed, this, &LoginScreen::submitLogin);
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool on) { rememberMe_ = on; });
    connect(signInButton_, &QPushButton::clicked, this, &LoginScreen::submitLogin);

    // A wrong clock, as the last synchronisation found it; it never blocks sign-in.
    auto serverClock = sl.get<ServerClock>();
    connect(serverClock.get(), &ServerClock::changed, this, [this, serverClock] { showClockWarning(*serverClock); });
    showClockWarning(*serverClock);

    authBloc_ = sl.get<AuthBloc>();
    connect(authBloc_.get(), &platform::BlocBase::stateChanged, this, &LoginScreen::onAuthStateChanged);
    authBloc_->add(AuthRememberedCredentialsRequested{});

    render();
}

LoginScreen::~LoginScreen() {
    // Results that arrive later are dropped.
    if (authBloc_) authBloc_->close();
}

void LoginScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeExitButton();
    // A widget can be shown more than once; the checks run for the first show only.
    if (startupStarted_) return;
    startupStarted_ = true;
    // After the first frame has been drawn.
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->runStartupChecks();
    });
}

void LoginScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeExitButton();
}

// The button belongs to no layout, so it is placed by hand on every show and resize. It is sized
// first because its x position depends on its width: in a 1000 pixel window a 90 pixel button goes
// to x = 890, leaving 20 pixels to the right edge.
void LoginScreen::placeExitButton() {
    exitButton_->adjustSize();
    exitButton_->move(width() - exitButton_->width() - 20, 20);
    exitButton_->raise();
}

// The order matters: a required update skips the synchronisation, whose success would unlock the
// form. startupChecksFinished is emitted in both cases, but not when the screen was destroyed
// during a wait.
QCoro::Task<> LoginScreen::runStartupChecks() {
    QPointer<LoginScreen> self(this);
    auto updates = checkForUpdates();
    co_await std::move(updates);
    if (!self) co_return;
    if (!updateRequired_) {
        auto sync = syncDatabase();
        co_await std::move(sync);
        if (!self) co_return;
    }
    emit startupChecksFinished();
}

QCoro::Task<> LoginScreen::checkForUpdates() {
    QPointer<LoginScreen> self(this);
    isStartupBusy_ = true;
    startupError_.reset();
    startupStatus_ = QStringLiteral("Checking for updates");
    render();

    std::optional<UpdateCheckResult> result;
    try {
        auto service = sl.get<UpdateService>();
        auto checking = service->checkForUpdate();
        result = co_await std::move(checking);
    } catch (const std::exception &e) {
        // A failed check never blocks sign-in.
        qCWarning(log::update) << "update check failed:" << e.what();
    } catch (...) {
        qCWarning(log::update) << "update check failed with an unknown error";
    }
    if (!self || !result || !result->updateAvailable) co_return;

    auto asking =
        ModalDialog::ask(new UpdateInstallDialog(*result, UpdateInstallDialog::velopackInstallAction(), window()));
    const int answer = co_await std::move(asking);
    if (!self) co_return;
    if (answer == UpdateInstallDialog::continueWithoutUpdating) {
        // Only a failed install opens this way; the next start checks again.
        qCWarning(log::update).noquote() << "the update to" << result->latestVersion
                                         << "could not be installed; going on with version" << result->currentVersion;
        co_return;
    }
    // Every update is required: if the dialog closed anyway, sign-in stays locked.
    isStartupBusy_ = false;
    canSignIn_ = false;
    updateRequired_ = true;
    startupStatus_ = QStringLiteral("Update required");
    render();
}

// Runs at start-up and again for each retry. canSignIn_ is left alone until the outcome is known,
// so a form unlocked by earlier data stays usable during a retry.
QCoro::Task<> LoginScreen::syncDatabase() {
    QPointer<LoginScreen> self(this);
    isStartupBusy_ = true;
    startupError_.reset();
    syncProgress_.reset();
    startupStatus_ = QStringLiteral("Syncing database");
    render();

    // Declared outside the try block because the fallback below needs it; it stays null when the
    // lookup itself throws.
    std::shared_ptr<DatabaseSyncService> service;
    bool failed = false;
    try {
        service = sl.get<DatabaseSyncService>();
        // Named first: g++ 12 destroys temporaries of a co_await expression twice.
        DatabaseSyncService::ProgressCallback onProgress = [self](const DatabaseSyncProgress &progress) {
            // Progress may be reported after the screen is gone; the callback then does nothing.
            if (!self) return;
            self->syncProgress_ = progress;
            self->startupStatus_ = progress.message;
            self->render();
        };
        auto syncing = service->syncServerData(std::move(onProgress));
        DatabaseSyncResult result = co_await std::move(syncing);
        if (!self) co_return;
        syncResult_ = std::move(result);
        isStartupBusy_ = false;
        canSignIn_ = true;
        startupStatus_ = QStringLiteral("Database synced");
        render();
    } catch (const std::exception &e) {
        // The screen shows fixed texts; the cause goes to the log.
        qCWarning(log::sync) << "synchronisation at start-up failed:" << e.what();
        failed = true;
    } catch (...) {
        qCWarning(log::sync) << "synchronisation at start-up failed with an unknown error";
        failed = true;
    }
    // The fallback has to wait for the database, and C++ does not allow co_await inside a catch
    // handler. The handlers therefore only set a flag and the work continues here.
    if (!failed) co_return;

    bool hasPrevious = false;
    try {
        // A null service takes the same path as a failed query: hasPrevious stays false and
        // sign-in is locked.
        if (!service) throw std::logic_error("no synchronisation service");
        auto asking = service->hasPreviousSync();
        hasPrevious = co_await std::move(asking);
    } catch (const std::exception &e) {
        // Unknown counts as no earlier synchronisation.
        qCWarning(log::database) << "could not tell whether an earlier synchronisation succeeded:" << e.what();
    } catch (...) {
        qCWarning(log::database) << "could not tell whether an earlier synchronisation succeeded";
    }
    if (!self) co_return;
    isStartupBusy_ = false;
    canSignIn_ = hasPrevious;
    startupStatus_ = hasPrevious ? QStringLiteral("Using previous database sync") : QStringLiteral("Sync required");
    startupError_ = hasPrevious ? kPreviousSyncError : kSyncRequiredError;
    render();
}

void LoginScreen::showClockWarning(const ServerClock &serverClock) {
    const auto line = ServerClock::warning(serverClock.offset());
    const QString text = line.value_or(QString());
    if (text == clockLine_->text() && clockLine_->isVisibleTo(this) == line.has_value()) return;
    clockLine_->setText(text);
    clockLine_->setVisible(line.has_value());
    if (line) kit::announce(this, text);
}

void LoginScreen::onAuthStateChanged() {
    const AuthState &state = authBloc_->state();
    if (const auto *loaded = std::get_if<AuthRememberedCredentialsLoaded>(&state)) {
        const QString username = loaded->username.value_or(QString());
        const QString password = loaded->password.value_or(QString());
        if (username.isEmpty() && password.isEmpty()) return;
        if (!username.isEmpty()) username_->field()->setText(username);
        if (!password.isEmpty()) password_->field()->setText(password);
        rememberBox_->setChecked(true);
    } else if (std::holds_alternative<AuthLoading>(state)) {
        isSigningIn_ = true;
        render();
    } else if (const auto *done = std::get_if<AuthAuthenticated>(&state)) {
        isSigningIn_ = false;
        render();
        const UserModel user = done->user;
        if (auto *navigator = platform::Navigator::of(this))
            navigator->replace(sl.get<SignedInPage>()->create(user, navigator));
    } else if (const auto *failure = std::get_if<AuthFailure>(&state)) {
        isSigningIn_ = false;
        render();
        platform::Notices::show(this, failure->message);
        // Give the keyboard back to the form.
        if (password_->field()->isEnabled()) password_->field()->setFocus();
    }
}

// Both fields are checked so that both messages can appear at once; the keyboard goes to the first
// one that failed. Blanks alone count as empty.
bool LoginScreen::validateForm() {
    const bool usernameOk = !username_->text().trimmed().isEmpty();
    const bool passwordOk = !password_->text().trimmed().isEmpty();
    username_->setError(usernameOk ? std::nullopt : std::optional<QString>(QStringLiteral("Username is required")));
    password_->setError(passwordOk ? std::nullopt : std::optional<QString>(QStringLiteral("Password is required")));
    if (!usernameOk) username_->field()->setFocus();
    else if (!passwordOk) password_->field()->setFocus();
    return usernameOk && passwordOk;
}

void LoginScreen::submitLogin() {
    // The Return key in either field arrives here as well as the button, so the lock and the
    // running sign-in are checked here too. A second press while signing in is ignored.
    if (!canSignIn_ || isSigningIn_) return;
    if (!validateForm()) return;
    // The user name is sent trimmed, the password exactly as typed, since blanks can be part of
    // it: " ann " becomes "ann", but " pw " stays " pw ".
    authBloc_->add(AuthLoginSubmitted{username_->text().trimmed(), password_->text(), rememberMe_});
}

// Safe to repeat: it recomputes everything from the members and keeps only renderedCanSignIn_
// between calls.
void LoginScreen::render() {
    const bool formEnabled = canSignIn_ && !isSigningIn_;
    for (QWidget *w : std::initializer_list<QWidget *>{username_->field(), password_->field(), rememberBox_, signInButton_})
        w->setEnabled(formEnabled);
    signInButton_->setText(isSigningIn_ ? QStringLiteral("Signing in") : QStringLiteral("Sign in"));
    signInButton_->setBusy(isSigningIn_);
    exitButton_->setEnabled(!isSigningIn_);

    QPointer<LoginScreen> self(this);
    std::function<void()> retry;
    // While busy or when an update is required, retry stays an empty function. The lambda tests
    // the busy flag again because it runs at click time, when a synchronisation may already have
    // started.
    if (!isStartupBusy_ && !updateRequired_) retry = [self] {
        if (self && !self->isStartupBusy_) self->syncDatabase();
    };
    statusPanel_->setData(isStartupBusy_, startupStatus_, startupError_, syncProgress_, syncResult_,
                          QStringLiteral("Retry"), retry);

    // The user name field takes the keyboard as soon as sign-in becomes possible.
    if (canSignIn_ && !renderedCanSignIn_ && formEnabled) username_->field()->setFocus();
    // Remembering the last value limits the focus change to the step from locked to unlocked;
    // without it, each later render would pull the keyboard out of the password field.
    renderedCanSignIn_ = canSignIn_;
}

}  // namespace veltra
