/*
 * Lays out a header as one row of leading control, text column, middle widget and actions, and
 * paints its background and bottom line itself. The leading and middle widgets become children of
 * the header, and replacing or clearing one schedules the old one for deletion. The middle widget
 * sits either in the row or in the text column; placeMiddle() decides which from the current flag.
 * Actions are appended, so they stay at the right in the order they were added.
 */
#include "core/widgets/screen_header.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_version_label.h"
#include "core/widgets/clamped_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veltra {

ScreenHeader::ScreenHeader(const QString &title, QWidget *parent) : QWidget(parent) {
    const ColorScheme &c = AppTheme::light().colors();
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(24, 16, 24, 14);
    row_->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts_ = texts;
    texts->setSpacing(2);
    title_ = new ClampedLabel(title, 1, this);
    title_->setAccessibleName(title);
    AppTheme::setTextStyle(title_, TextRole::screenTitle, c.onSurface);
    texts->addWidget(title_);
    subtitle_ = new ClampedLabel(QString(), 1, this);
    AppTheme::setTextStyle(subtitle_, TextRole::subtitle, c.onSurface);
    subtitle_->hide();
    texts->addWidget(subtitle_);
    version_ = new AppVersionLabel(AppVersionLabel::Background::surface, this);
    texts->addWidget(version_);
    // The text column stretches while the actions do not, which pushes the actions to the right
    // edge. A middle widget in the row has the same stretch and shares the spare width.
    row_->addLayout(texts, 1);
}

void ScreenHeader::setTitle(const QString &title) {
    title_->setFullText(title);
    title_->setAccessibleName(title);
}

void ScreenHeader::setSubtitle(const QString &subtitle) {
    subtitle_->setFullText(subtitle);
    subtitle_->setAccessibleName(subtitle);
    // A hidden label takes no room in the column, so an empty subtitle leaves no gap above the
    // version.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void ScreenHeader::setLeading(QWidget *widget) {
    if (leading_) {
        row_->removeWidget(leading_);
        leading_->deleteLater();
    }
    leading_ = widget;
    if (!widget) return;
    widget->setParent(this);
    row_->insertWidget(0, widget, 0, Qt::AlignVCenter);
    // setParent() leaves a widget hidden, even in a header that is already on screen.
    widget->show();
}

void ScreenHeader::setMiddle(QWidget *widget) {
    if (middle_) {
        row_->removeWidget(middle_);
        middle_->deleteLater();
    }
    middle_ = widget;
    if (!widget) return;
    widget->setParent(this);
    placeMiddle();
    widget->show();
}

void ScreenHeader::setMiddleBelowTitle(bool below) {
    if (below == middleBelow_) return;
    middleBelow_ = below;
    if (!middle_) return;
    // Only one of the two layouts holds the widget; removing it from the other does nothing.
    row_->removeWidget(middle_);
    texts_->removeWidget(middle_);
    placeMiddle();
}

void ScreenHeader::placeMiddle() {
    if (middleBelow_) {
        texts_->addWidget(middle_);
        return;
    }
    // Right after the title block, which sits after the leading control when there is one.
    row_->insertWidget(leading_ ? 2 : 1, middle_, 1, Qt::AlignVCenter);
}

void ScreenHeader::addAction(QWidget *widget) {
    widget->setParent(this);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
    widget->show();
}

void ScreenHeader::paintEvent(QPaintEvent *) {
    const ColorScheme &c = AppTheme::light().colors();
    QPainter p(this);
    p.fillRect(rect(), c.surfaceContainerLowest);
    p.fillRect(QRect(0, height() - 1, width(), 1), c.outlineVariant);
}

}  // namespace veltra
