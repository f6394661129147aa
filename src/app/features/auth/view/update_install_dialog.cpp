#include "features/auth/view/update_install_dialog.h"

#include "core/di/injection_container.h"
#include "core/services/velopack_update_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/kit_accessibility.h"
#include "core/widgets/surface.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra {

namespace {
// A free function because the base class needs its options before any member of the dialog exists.
ModalDialog::Options dialogOptions() {
    ModalDialog::Options o;
    o.iconName = QStringLiteral("system_update");
    o.iconColor = AppTheme::light().colors().primary;
    o.title = QStringLiteral("Update Required");
    o.maxContentWidth = UpdateInstallDialog::contentWidth;
    o.escapeCloses = false;
    o.iconBesideTitle = true;
    return o;
}
}  // namespace

UpdateInstallDialog::UpdateInstallDialog(UpdateCheckResult result, InstallAction install, QWidget *parent)
    : ModalDialog(dialogOptions(), parent), result_(std::move(result)), install_(std::move(install)) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();

    addText(QStringLiteral("Version ") + result_.latestVersion + QStringLiteral(" is available. Current version is ") +
                result_.currentVersion + QStringLiteral("."),
            c.onSurface);
    QLabel *required = addText(QStringLiteral("This update is required before sign in."), c.error);
    QFont strong = required->font();
    strong.setWeight(QFont::DemiBold);
    required->setFont(strong);

    if (result_.releaseNotes && !result_.releaseNotes->trimmed().isEmpty()) {
        auto *notes = new QLabel(*result_.releaseNotes);
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        AppTheme::setTextStyle(notes, TextRole::body, theme.mutedOnSurface());
        auto *scroll = new QScrollArea(this);
        // A Tab stop, so long notes scroll with the arrow keys; named for screen readers.
        scroll->setAccessibleName(QStringLiteral("Release notes"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(notes);
        scroll->viewport()->setAutoFillBackground(false);
        notes->setAutoFillBackground(false);
        scroll->setFixedWidth(contentWidth);
        notes->setFixedWidth(contentWidth - 16);
        scroll->setMaximumHeight(std::min(220, notes->heightForWidth(contentWidth - 16) + 4));
        addContent(scroll);
    }

    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(contentWidth);
    progressBar_->setFixedHeight(6);
    progressBar_->setAccessibleName(QStringLiteral("Update progress"));
    addContent(progressBar_);
    progressText_ = addText(QString(), c.onSurface);

    errorBox_ = new Surface(c.errorContainer, QColor(), Radii::medium, this);
    errorBox_->setFixedWidth(contentWidth);
    auto *errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    errorText_ = new QLabel(errorBox_);
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    AppTheme::setTextStyle(errorText_, TextRole::body, c.onErrorContainer);
    errorLayout->addWidget(errorText_);
    addContent(errorBox_);

    continueButton_ = addAction(ButtonKind::text, QStringLiteral("arrow_forward"),
                                QStringLiteral("Continue without updating"), continueWithoutUpdating);
    installButton_ = addAction(ButtonKind::filled, QStringLiteral("download"), QStringLiteral("Install Update"), [this] {
        if (!installing_) installUpdate();
    });
    render();
}

// The service is looked up when the action runs, not when it is created. The lambda captures
// nothing, and the listener lives in the coroutine frame as a by-value parameter.
UpdateInstallDialog::InstallAction UpdateInstallDialog::velopackInstallAction() {
    return [](ProgressListener listener) -> QCoro::Task<> {
        auto service = sl.get<VelopackUpdateService>();
        auto installing = service->downloadAndRestart(std::move(listener));
        co_await std::move(installing);
    };
}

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
    std::optional<QString> failure;
    try {
        auto installing = install(listener);
        co_await std::move(installing);
    } catch (const VelopackUpdateException &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Unable to install the update.");
    }
    if (!self) co_return;
    if (!failure) {
        // The restart has not ended the process yet.
        progress_ = 100;
        render();
        co_return;
    }
    installing_ = false;
    error_ = failure;
    render();
    // The pressed button was disabled meanwhile; the keyboard goes back to it, now "Retry".
    installButton_->setFocus();
    kit::announce(this, *failure);
}

void UpdateInstallDialog::render() {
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
    // "Retry" once an install has failed, until the next one starts.
    const bool failed = error_.has_value();
    installButton_->setEnabled(!installing_);
    installButton_->setText(installing_ ? QStringLiteral("Installing")
                                        : (failed ? QStringLiteral("Retry") : QStringLiteral("Install Update")));
    installButton_->setIconName(failed ? QStringLiteral("refresh") : QStringLiteral("download"));
    installButton_->setBusy(installing_);
    continueButton_->setVisible(failed && !installing_);
}

}  // namespace veltra
