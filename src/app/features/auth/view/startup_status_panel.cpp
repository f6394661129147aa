#include "features/auth/view/startup_status_panel.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/icon_label.h"
#include "core/widgets/kit_accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace veltra {

StartupStatusPanel::StartupStatusPanel(QWidget *parent)
    : Surface(AppTheme::light().colors().surfaceContainerLow, AppTheme::light().colors().outlineVariant, Radii::medium,
              parent) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    spinner_ = new BusyIndicator(18, c.primary, this);
    icon_ = new IconLabel(QStringLiteral("check_circle"), c.primary, 20, this);
    status_ = new QLabel(this);
    AppTheme::setTextStyle(status_, TextRole::bodyStrong);
    status_->setWordWrap(true);
    action_ = new AppButton(ButtonKind::text, QString(), QString(), this);
    // Calling an empty std::function throws, and onAction_ is empty until setData stores one,
    // hence the test.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (onAction_) onAction_();
    });
    row->addWidget(spinner_);
    row->addWidget(icon_);
    row->addWidget(status_, 1);
    row->addWidget(action_);
    column->addLayout(row);

    progress_ = new QProgressBar(this);
    // A fixed scale of thousandths, so the bar's range does not change with the synchronisation's
    // total.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    progress_->setAccessibleName(QStringLiteral("Synchronisation progress"));
    column->addWidget(progress_);

    error_ = new QLabel(this);
    error_->setWordWrap(true);
    AppTheme::setTextStyle(error_, TextRole::caption, c.error);
    column->addWidget(error_);

    records_ = new QLabel(this);
    AppTheme::setTextStyle(records_, TextRole::caption, theme.mutedOnSurface());
    column->addWidget(records_);
}

void StartupStatusPanel::setData(bool busy, const QString &status, const std::optional<QString> &error,
                                 const std::optional<DatabaseSyncProgress> &progress,
                                 const std::optional<DatabaseSyncResult> &result, const QString &actionLabel,
                                 std::function<void()> action) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    const bool hasError = error.has_value();
    setBorder(hasError ? AppTheme::withAlpha(c.error, 0.5) : c.outlineVariant);
    spinner_->setVisible(busy);
    icon_->setVisible(!busy);
    icon_->setIcon(hasError ? QStringLiteral("info") : QStringLiteral("check_circle"), hasError ? c.error : c.primary);
    status_->setText(status);
    onAction_ = std::move(action);
    action_->setText(actionLabel);
    action_->setVisible(hasError && onAction_);
    progress_->setVisible(busy && progress.has_value());
    if (progress) {
        // QProgressBar repaints itself (and what shows through it) at once on every new value;
        // with updates held back it is drawn with the rest of the frame instead.
        progress_->setUpdatesEnabled(false);
        progress_->setValue(progress->total == 0 ? 0 : int(1000.0 * progress->current / progress->total));
        progress_->setUpdatesEnabled(true);
    }
    error_->setVisible(hasError);
    error_->setText(error.value_or(QString()));
    records_->setVisible(result.has_value());
    if (result) records_->setText(QString::number(result->totalRows()) + QStringLiteral(" records updated"));
    // Said once per stage; the steps of a running synchronisation only show.
    if (!(busy && progress)) {
        QStringList parts{status};
        if (hasError) parts << *error;
        if (result) parts << records_->text();
        const QString said = parts.join(QStringLiteral(". "));
        if (said != said_) kit::announce(this, said);
        said_ = said;
    }
}

}  // namespace veltra
