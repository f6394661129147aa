#include "features/auth/view/update_install_dialog.h"

#include "core/di/injection_container.h"
#include "core/services/velopack_update_service.h"
#include "core/theme/app_theme.h"
#include "platform/icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace veltra {

namespace {
constexpr int contentWidth = 430;
constexpr int margin = 24;

QIcon spinnerIcon(int angle, const QColor &color) {
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(18, 18) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt angles are in 1/16 degree, counter-clockwise; a 270 degree arc turning clockwise.
    p.drawArc(QRectF(2, 2, 14, 14), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}
}  // namespace

UpdateInstallDialog::UpdateInstallDialog(UpdateCheckResult result, InstallAction install, QWidget *parent)
    : QDialog(parent), result_(std::move(result)), install_(std::move(install)) {
    setObjectName(QStringLiteral("updateInstallDialog"));
    setWindowTitle(QStringLiteral("Update Required"));
    setModal(true);
    // No close button in the title bar: the dialog can only end by installing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const auto theme = AppTheme::light();
    const auto &colors = theme.colors();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(16);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("updateIcon"));
    icon->setPixmap(platform::Icons::icon(QStringLiteral("system_update"), colors.primary, 28).pixmap(28, 28));
    auto *title = new QLabel(QStringLiteral("Update Required"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 22px;"));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto addText = [&](const QString &text, const QString &name, const QString &style) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFixedWidth(contentWidth);
        if (!style.isEmpty()) label->setStyleSheet(style);
        layout->addWidget(label);
        return label;
    };
    addText(QStringLiteral("Version ") + result_.latestVersion + QStringLiteral(" is available. Current version is ") +
                result_.currentVersion + QStringLiteral("."),
            QStringLiteral("updateVersionText"), QString());
    addText(QStringLiteral("This update is required before sign in."), QStringLiteral("updateRequiredText"),
            QStringLiteral("color: %1; font-weight: 600;").arg(colors.error.name()));

    if (result_.releaseNotes && !result_.releaseNotes->trimmed().isEmpty()) {
        auto *notes = new QLabel(*result_.releaseNotes);
        notes->setObjectName(QStringLiteral("releaseNotes"));
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notes->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mutedOnSurface().name()));
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("releaseNotesArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(notes);
        scroll->viewport()->setAutoFillBackground(false);
        notes->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setFixedWidth(contentWidth);
        notes->setFixedWidth(contentWidth - 16);
        scroll->setMaximumHeight(std::min(220, notes->heightForWidth(contentWidth - 16) + 4));
        layout->addWidget(scroll);
    }

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("updateProgressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(contentWidth);
    progressBar_->setFixedHeight(6);
    layout->addWidget(progressBar_);
    progressText_ = addText(QString(), QStringLiteral("updateProgressText"), QString());

    errorBox_ = new QWidget(this);
    errorBox_->setObjectName(QStringLiteral("updateErrorBox"));
    errorBox_->setAttribute(Qt::WA_StyledBackground);
    errorBox_->setFixedWidth(contentWidth);
    errorBox_->setStyleSheet(QStringLiteral("#updateErrorBox { background: %1; border-radius: 12px; }")
                                 .arg(colors.errorContainer.name()));
    auto *errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    errorText_ = new QLabel(errorBox_);
    errorText_->setObjectName(QStringLiteral("updateErrorText"));
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onErrorContainer.name()));
    errorLayout->addWidget(errorText_);
    layout->addWidget(errorBox_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    installButton_ = new QPushButton(this);
    installButton_->setObjectName(QStringLiteral("installUpdateButton"));
    installButton_->setProperty("kind", QStringLiteral("filled"));
    installButton_->setDefault(true);
    buttons->addWidget(installButton_);
    layout->addLayout(buttons);

    spinnerTimer_ = new QTimer(this);
    spinnerTimer_->setInterval(40);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        updateSpinner();
    });
    connect(installButton_, &QPushButton::clicked, this, [this] {
        if (!installing_) installUpdate();
    });
    render();
}

UpdateInstallDialog::InstallAction UpdateInstallDialog::velopackInstallAction() {
    return [](ProgressListener listener) -> QCoro::Task<> {
        auto service = sl.get<VelopackUpdateService>();
        co_await service->downloadAndRestart(std::move(listener));
    };
}

void UpdateInstallDialog::reject() {}

void UpdateInstallDialog::closeEvent(QCloseEvent *event) { event->ignore(); }

QCoro::Task<> UpdateInstallDialog::installUpdate() {
    installing_ = true;
    progress_ = 0;
    error_.reset();
    render();
    QPointer<UpdateInstallDialog> self(this);
    // A local copy keeps the action (and anything it captured) alive if the dialog goes away.
    const InstallAction install = install_;
    // Named, not a temporary inside co_await: g++ 12 mishandles such temporaries.
    const ProgressListener listener = [self](int value) {
        if (!self) return;
        self->progress_ = value;
        self->render();
    };
    try {
        co_await install(listener);
    } catch (const VelopackUpdateException &e) {
        if (!self) co_return;
        installing_ = false;
        error_ = e.message();
        render();
        co_return;
    } catch (...) {
        if (!self) co_return;
        installing_ = false;
        error_ = QStringLiteral("Unable to install the update.");
        render();
        co_return;
    }
    if (!self) co_return;
    // The restart has not ended the process yet.
    progress_ = 100;
    render();
}

void UpdateInstallDialog::updateSpinner() {
    installButton_->setIcon(spinnerIcon(spinnerAngle_, AppTheme::light().mutedOnSurface()));
}

void UpdateInstallDialog::render() {
    const auto theme = AppTheme::light();
    progressBar_->setVisible(progress_.has_value());
    progressText_->setVisible(progress_.has_value());
    if (progress_) {
        progressBar_->setValue(std::clamp(*progress_, 0, 100));
        progressText_->setText(*progress_ < 100
                                   ? QStringLiteral("Downloading update ") + QString::number(*progress_) + u'%'
                                   : QStringLiteral("Applying update and restarting"));
    }
    errorBox_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));
    installButton_->setEnabled(!installing_);
    if (installing_) {
        installButton_->setText(QStringLiteral("Installing"));
        if (!spinnerTimer_->isActive()) spinnerTimer_->start();
        updateSpinner();
    } else {
        spinnerTimer_->stop();
        installButton_->setText(QStringLiteral("Install Update"));
        installButton_->setIcon(platform::Icons::icon(QStringLiteral("download"), theme.colors().onPrimary));
    }
}

}  // namespace veltra
