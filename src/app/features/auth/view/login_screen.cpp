#include "features/auth/view/login_screen.h"

#include "core/config/app_config.h"
#include "core/di/injection_container.h"
#include "core/services/update_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/app_version_label.h"
#include "features/auth/view/update_install_dialog.h"
#include "platform/icons.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "features/class_list/view/class_list_screen.h"


#include <QCheckBox>
#include <QCoroSignal>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace veltra {

namespace {

const QString kSyncRequiredError = QStringLiteral("Sync failed. Sign in requires at least one successful sync.");
const QString kPreviousSyncError = QStringLiteral("Sync failed. Existing local data is still available.");

QString hex(const QColor &c) { return c.name(QColor::HexRgb); }

QString rgba(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A rotating arc, drawn into a pixmap: the small spinning indicator of Material designs.
QPixmap spinnerFrame(int size, const QColor &color, int angle, qreal dpr) {
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, size / 9.0);
    p.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF r(pen / 2 + 1, pen / 2 + 1, size - pen - 2, size - pen - 2);
    p.drawArc(r, -angle * 16, 270 * 16);
    return pixmap;
}

class BusyIndicator : public QWidget {
public:
    BusyIndicator(int size, QColor color, QWidget *parent) : QWidget(parent), color_(std::move(color)) {
        setFixedSize(size, size);
        timer_.setInterval(40);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 18) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { timer_.start(); }
    void hideEvent(QHideEvent *) override { timer_.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawPixmap(0, 0, spinnerFrame(width(), color_, angle_, devicePixelRatioF()));
    }

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

QLabel *iconLabel(const QString &ligature, const QColor &color, int px, QWidget *parent) {
    auto *label = new QLabel(ligature, parent);
    label->setFont(platform::Icons::font(px));
    // The application style sheet names Roboto for every widget; only a style sheet of the label
    // itself brings the icon font back.
    label->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3px;")
                             .arg(hex(color), platform::Icons::font(px).family())
                             .arg(px));
    label->setFixedSize(px + 2, px + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *nextScreenFor(const UserModel &user) { return new ClassListScreen(user); }

}  // namespace

// The status box of the start-up checks.
class StartupStatusPanel : public QFrame {
public:
    explicit StartupStatusPanel(QWidget *parent) : QFrame(parent) {
        const auto theme = AppTheme::light();
        const auto &c = theme.colors();
        setObjectName(QStringLiteral("startupStatusPanel"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);

        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        spinner_ = new BusyIndicator(18, c.primary, this);
        spinner_->setObjectName(QStringLiteral("startupSpinner"));
        doneIcon_ = iconLabel(QStringLiteral("check_circle"), c.primary, 20, this);
        doneIcon_->setObjectName(QStringLiteral("startupDoneIcon"));
        errorIcon_ = iconLabel(QStringLiteral("info"), c.error, 20, this);
        errorIcon_->setObjectName(QStringLiteral("startupErrorIcon"));
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("startupStatusText"));
        status_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
        status_->setWordWrap(true);
        action_ = new QPushButton(this);
        action_->setObjectName(QStringLiteral("startupActionButton"));
        action_->setProperty("kind", QStringLiteral("text"));
        action_->setCursor(Qt::PointingHandCursor);
        connect(action_, &QPushButton::clicked, this, [this] {
            if (onAction_) onAction_();
        });
        row->addWidget(spinner_);
        row->addWidget(doneIcon_);
        row->addWidget(errorIcon_);
        row->addWidget(status_, 1);
        row->addWidget(action_);
        column->addLayout(row);

        progress_ = new QProgressBar(this);
        progress_->setObjectName(QStringLiteral("startupProgressBar"));
        progress_->setRange(0, 1000);
        progress_->setTextVisible(false);
        progress_->setFixedHeight(4);
        progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                                "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                     .arg(hex(c.primaryContainer), hex(c.primary)));
        column->addWidget(progress_);

        error_ = new QLabel(this);
        error_->setObjectName(QStringLiteral("startupErrorText"));
        error_->setWordWrap(true);
        error_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(hex(c.error)));
        column->addWidget(error_);

        records_ = new QLabel(this);
        records_->setObjectName(QStringLiteral("startupRecordsText"));
        records_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(hex(theme.mutedOnSurface())));
        column->addWidget(records_);
    }

    void setData(bool busy, const QString &status, const std::optional<QString> &error,
                 const std::optional<DatabaseSyncProgress> &progress, const std::optional<DatabaseSyncResult> &result,
                 const QString &actionLabel, std::function<void()> action) {
        const auto &c = AppTheme::light().colors();
        const bool hasError = error.has_value();
        setStyleSheet(QStringLiteral("#startupStatusPanel { border: 1px solid %1; border-radius: 12px; background: %2; }")
                          .arg(hasError ? rgba(c.error, 0.5) : hex(c.outlineVariant), hex(c.surfaceContainerLow)));
        spinner_->setVisible(busy);
        doneIcon_->setVisible(!busy && !hasError);
        errorIcon_->setVisible(!busy && hasError);
        status_->setText(status);
        onAction_ = std::move(action);
        action_->setText(actionLabel);
        action_->setVisible(hasError && onAction_);
        progress_->setVisible(busy && progress.has_value());
        if (progress) progress_->setValue(progress->total == 0 ? 0 : int(1000.0 * progress->current / progress->total));
        error_->setVisible(hasError);
        error_->setText(error.value_or(QString()));
        records_->setVisible(result.has_value());
        if (result) records_->setText(QString::number(result->totalRows()) + QStringLiteral(" records updated"));
    }

private:
    BusyIndicator *spinner_;
    QLabel *doneIcon_;
    QLabel *errorIcon_;
    QLabel *status_;
    QPushButton *action_;
    QProgressBar *progress_;
    QLabel *error_;
    QLabel *records_;
    std::function<void()> onAction_;
};

// Turns the "Sign in" button's icon into a spinning indicator while a sign-in is verified.
class LoginScreen::ButtonSpinner : public QObject {
public:
    ButtonSpinner(QPushButton *button, QIcon idleIcon) : QObject(button), button_(button), idle_(std::move(idleIcon)) {
        timer_.setInterval(40);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 18) % 360;
            paint();
        });
    }
    void setSpinning(bool on) {
        if (on == timer_.isActive()) return;
        if (on) {
            timer_.start();
            paint();
        } else {
            timer_.stop();
            button_->setIcon(idle_);
        }
    }

private:
    void paint() {
        const auto &c = AppTheme::light().colors();
        button_->setIcon(QIcon(spinnerFrame(18, c.onSurface, angle_, button_->devicePixelRatioF())));
    }
    QPushButton *button_;
    QIcon idle_;
    QTimer timer_;
    int angle_ = 0;
};

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    const auto theme = AppTheme::light();
    const auto &c = theme.colors();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left panel: name at the top, portal title and version at the bottom.
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("loginSidePanel"));
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("#loginSidePanel { background: %1; } #loginSidePanel QLabel { color: %2; }")
                            .arg(hex(c.primary), hex(c.onPrimary)));
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(48, 48, 48, 40);
    sideLayout->setSpacing(8);
    auto *appName = new QLabel(AppConfig::appName(), side);
    appName->setObjectName(QStringLiteral("loginAppName"));
    appName->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 800;"));
    appName->setWordWrap(true);
    sideLayout->addWidget(appName);
    sideLayout->addStretch();
    auto *portal = new QLabel(QStringLiteral("Examination Portal"), side);
    portal->setObjectName(QStringLiteral("loginPortalTitle"));
    portal->setStyleSheet(QStringLiteral("font-size: 38px; font-weight: 800;"));
    portal->setWordWrap(true);
    sideLayout->addWidget(portal);
    auto *platformLine = new QLabel(QStringLiteral("Windows desktop"), side);
    platformLine->setObjectName(QStringLiteral("loginPlatformLine"));
    platformLine->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;").arg(rgba(c.onPrimary, 0.72)));
    sideLayout->addWidget(platformLine);
    sideLayout->addSpacing(12);
    sideLayout->addWidget(new AppVersionLabel(AppVersionLabel::Background::primary, side));

    // Right panel: a centred column at most 420 pixels wide.
    auto *formSide = new QWidget(this);
    formSide->setObjectName(QStringLiteral("loginFormPanel"));
    auto *formOuter = new QVBoxLayout(formSide);
    formOuter->setContentsMargins(32, 32, 32, 32);
    auto *column = new QWidget(formSide);
    column->setObjectName(QStringLiteral("loginFormColumn"));
    column->setMaximumWidth(420);
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    auto *logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("loginLogo"));
    const QPixmap logoPixmap(AppConfig::assetPath(AppConfig::appLogoAsset()));
    if (!logoPixmap.isNull()) {
        const qreal dpr = devicePixelRatioF();
        QPixmap scaled = logoPixmap.scaled(QSize(88, 88) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        logo->setPixmap(scaled);
    }
    logo->setAlignment(Qt::AlignHCenter);
    form->addWidget(logo);
    form->addSpacing(16);

    auto *heading = new QLabel(QStringLiteral("Sign In"), column);
    heading->setObjectName(QStringLiteral("signInHeading"));
    heading->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold;"));
    heading->setAlignment(Qt::AlignHCenter);
    form->addWidget(heading);
    form->addSpacing(20);

    statusPanel_ = new StartupStatusPanel(column);
    form->addWidget(statusPanel_);
    form->addSpacing(20);

    auto addField = [&](const QString &label, const QString &icon, const QString &name, QLineEdit *&field, QLabel *&error) {
        auto *caption = new QLabel(label, column);
        caption->setObjectName(name + QStringLiteral("Label"));
        caption->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(hex(theme.mutedOnSurface())));
        form->addWidget(caption);
        form->addSpacing(4);
        field = new QLineEdit(column);
        field->setObjectName(name + QStringLiteral("Field"));
        field->setAccessibleName(label);
        field->setPlaceholderText(label);
        field->addAction(platform::Icons::icon(icon, theme.mutedOnSurface()), QLineEdit::LeadingPosition);
        field->setMinimumHeight(44);
        form->addWidget(field);
        error = new QLabel(column);
        error->setObjectName(name + QStringLiteral("Error"));
        error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding: 4px 12px 0 12px;").arg(hex(c.error)));
        error->hide();
        form->addWidget(error);
        form->addSpacing(14);
    };
    addField(QStringLiteral("Username"), QStringLiteral("person"), QStringLiteral("username"), usernameField_, usernameError_);
    addField(QStringLiteral("Password"), QStringLiteral("lock"), QStringLiteral("password"), passwordField_, passwordError_);
    passwordField_->setEchoMode(QLineEdit::Password);

    rememberBox_ = new QCheckBox(QStringLiteral("Remember me"), column);
    rememberBox_->setObjectName(QStringLiteral("rememberMeBox"));
    form->addWidget(rememberBox_);
    form->addSpacing(18);

    const QIcon loginIcon = platform::Icons::icon(QStringLiteral("login"), c.onPrimary);
    signInButton_ = new QPushButton(loginIcon, QStringLiteral("Sign in"), column);
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    signInButton_->setProperty("kind", QStringLiteral("filled"));
    signInButton_->setMinimumHeight(48);
    signInButton_->setCursor(Qt::PointingHandCursor);
    buttonSpinner_ = new ButtonSpinner(signInButton_, loginIcon);
    form->addWidget(signInButton_);

    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    formOuter->addStretch();
    formOuter->addLayout(centre);
    formOuter->addStretch();

    row->addWidget(side, 4);
    row->addWidget(formSide, 5);

    exitButton_ = new AppExitButton(this);
    exitButton_->raise();

    setTabOrder(usernameField_, passwordField_);
    setTabOrder(passwordField_, rememberBox_);
    setTabOrder(rememberBox_, signInButton_);

    connect(usernameField_, &QLineEdit::textEdited, this, [this] { usernameError_->hide(); });
    connect(passwordField_, &QLineEdit::textEdited, this, [this] { passwordError_->hide(); });
    connect(usernameField_, &QLineEdit::returnPressed, this, &LoginScreen::submitLogin);
    connect(passwordField_, &QLineEdit::returnPressed, this, &LoginScreen::submitLogin);
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool on) { rememberMe_ = on; });
    connect(signInButton_, &QPushButton::clicked, this, &LoginScreen::submitLogin);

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

void LoginScreen::placeExitButton() {
    exitButton_->adjustSize();
    exitButton_->move(width() - exitButton_->width() - 20, 20);
    exitButton_->raise();
}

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
    } catch (...) {
        // A failed check never blocks sign-in.
        qDebug("update check failed");
    }
    if (!self || !result || !result->updateAvailable) co_return;

    auto *dialog = new UpdateInstallDialog(*result, UpdateInstallDialog::velopackInstallAction(), window());
    dialog->setObjectName(QStringLiteral("updateInstallDialog"));
    QPointer<UpdateInstallDialog> guard(dialog);
    dialog->open();
    auto closing = qCoro(dialog, &QDialog::finished);
    co_await std::move(closing);
    // Deleted by hand after the answer: the resume is queued, and a dialog deleted on close could
    // be gone before it.
    if (guard) guard->deleteLater();
    if (!self) co_return;
    // Every update is required: if the dialog closed anyway, sign-in stays locked.
    isStartupBusy_ = false;
    canSignIn_ = false;
    updateRequired_ = true;
    startupStatus_ = QStringLiteral("Update required");
    render();
}

QCoro::Task<> LoginScreen::syncDatabase() {
    QPointer<LoginScreen> self(this);
    isStartupBusy_ = true;
    startupError_.reset();
    syncProgress_.reset();
    startupStatus_ = QStringLiteral("Syncing database");
    render();

    std::shared_ptr<DatabaseSyncService> service;
    bool failed = false;
    try {
        service = sl.get<DatabaseSyncService>();
        // Named first: g++ 12 destroys temporaries of a co_await expression twice.
        DatabaseSyncService::ProgressCallback onProgress = [self](const DatabaseSyncProgress &progress) {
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
    } catch (...) {
        // The screen shows fixed texts instead of the technical message.
        failed = true;
    }
    if (!failed) co_return;

    bool hasPrevious = false;
    try {
        if (!service) throw std::logic_error("no synchronisation service");
        auto asking = service->hasPreviousSync();
        hasPrevious = co_await std::move(asking);
    } catch (...) {
        // Unknown counts as no earlier synchronisation.
    }
    if (!self) co_return;
    isStartupBusy_ = false;
    canSignIn_ = hasPrevious;
    startupStatus_ = hasPrevious ? QStringLiteral("Using previous database sync") : QStringLiteral("Sync required");
    startupError_ = hasPrevious ? kPreviousSyncError : kSyncRequiredError;
    render();
}

void LoginScreen::onAuthStateChanged() {
    const AuthState &state = authBloc_->state();
    if (const auto *loaded = std::get_if<AuthRememberedCredentialsLoaded>(&state)) {
        const QString username = loaded->username.value_or(QString());
        const QString password = loaded->password.value_or(QString());
        if (username.isEmpty() && password.isEmpty()) return;
        if (!username.isEmpty()) usernameField_->setText(username);
        if (!password.isEmpty()) passwordField_->setText(password);
        rememberBox_->setChecked(true);
    } else if (std::holds_alternative<AuthLoading>(state)) {
        isSigningIn_ = true;
        render();
    } else if (const auto *done = std::get_if<AuthAuthenticated>(&state)) {
        isSigningIn_ = false;
        render();
        const UserModel user = done->user;
        if (auto *navigator = platform::Navigator::of(this)) navigator->replace(nextScreenFor(user));
    } else if (const auto *failure = std::get_if<AuthFailure>(&state)) {
        isSigningIn_ = false;
        render();
        platform::Notices::show(this, failure->message);
        // Give the keyboard back to the form.
        if (passwordField_->isEnabled()) passwordField_->setFocus();
    }
}

bool LoginScreen::validateForm() {
    const bool usernameOk = !usernameField_->text().trimmed().isEmpty();
    const bool passwordOk = !passwordField_->text().trimmed().isEmpty();
    usernameError_->setText(QStringLiteral("Username is required"));
    usernameError_->setVisible(!usernameOk);
    passwordError_->setText(QStringLiteral("Password is required"));
    passwordError_->setVisible(!passwordOk);
    usernameField_->setProperty("invalid", !usernameOk);
    passwordField_->setProperty("invalid", !passwordOk);
    for (QLineEdit *f : {usernameField_, passwordField_}) {
        f->style()->unpolish(f);
        f->style()->polish(f);
    }
    if (!usernameOk) usernameField_->setFocus();
    else if (!passwordOk) passwordField_->setFocus();
    return usernameOk && passwordOk;
}

void LoginScreen::submitLogin() {
    if (!canSignIn_ || isSigningIn_) return;
    if (!validateForm()) return;
    authBloc_->add(AuthLoginSubmitted{usernameField_->text().trimmed(), passwordField_->text(), rememberMe_});
}

void LoginScreen::render() {
    const bool formEnabled = canSignIn_ && !isSigningIn_;
    for (QWidget *w : std::initializer_list<QWidget *>{usernameField_, passwordField_, rememberBox_, signInButton_})
        w->setEnabled(formEnabled);
    signInButton_->setText(isSigningIn_ ? QStringLiteral("Signing in") : QStringLiteral("Sign in"));
    buttonSpinner_->setSpinning(isSigningIn_);
    exitButton_->setEnabled(!isSigningIn_);

    QPointer<LoginScreen> self(this);
    std::function<void()> retry;
    if (!isStartupBusy_ && !updateRequired_) retry = [self] {
        if (self && !self->isStartupBusy_) self->syncDatabase();
    };
    statusPanel_->setData(isStartupBusy_, startupStatus_, startupError_, syncProgress_, syncResult_,
                          QStringLiteral("Retry"), retry);

    // The user name field takes the keyboard as soon as sign-in becomes possible.
    if (canSignIn_ && !renderedCanSignIn_ && formEnabled) usernameField_->setFocus();
    renderedCanSignIn_ = canSignIn_;
}

}  // namespace veltra
