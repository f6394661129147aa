#include "core/widgets/message_view.h"

#include "core/theme/app_theme.h"
#include "core/widgets/icon_label.h"
#include "core/widgets/kit_accessibility.h"
#include "core/widgets/page_scroll.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace veltra {

MessageView::MessageView(const QString &iconName, const QColor &iconColor, const QString &title, const QString &text,
                         QWidget *parent, int maxWidth)
    : QWidget(parent) {
    const AppTheme &theme = AppTheme::light();
    // Centred while there is room; with large text in a small window it scrolls instead of
    // cutting the button off.
    auto *page = new QWidget;
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(pageScroll(page, this));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    box_ = new QWidget(page);
    box_->setMaximumWidth(maxWidth);
    // As wide as allowed, between stretches rather than by alignment: an aligned box gets only
    // its preferred width, its text wraps more than its height allows and the button is cut.
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(box_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    icon_ = new IconLabel(iconName, iconColor, iconSize, box_);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    title_ = new QLabel(title, box_);
    title_->setObjectName(QStringLiteral("messageTitle"));
    AppTheme::setTextStyle(title_, TextRole::title);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    text_ = new QLabel(text, box_);
    text_->setObjectName(QStringLiteral("messageText"));
    AppTheme::setTextStyle(text_, TextRole::body, theme.mutedOnSurface());
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    auto *row = new QHBoxLayout;
    row->addStretch(0);
    row->addWidget(box_, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
}

void MessageView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // It replaces what was there (a list, a loading view): say what happened.
    kit::announce(this, title() + QStringLiteral(". ") + text());
}

void MessageView::setIcon(const QString &iconName, const QColor &color) { icon_->setIcon(iconName, color); }
void MessageView::setTitle(const QString &title) { title_->setText(title); }
void MessageView::setText(const QString &text) { text_->setText(text); }
QString MessageView::title() const { return title_->text(); }
QString MessageView::text() const { return text_->text(); }

void MessageView::setButton(QAbstractButton *button) {
    if (button_ == button) return;
    auto *layout = static_cast<QVBoxLayout *>(box_->layout());
    if (button_) {
        // The spacing before it is the item just above.
        layout->removeWidget(button_);
        delete layout->takeAt(layout->count() - 1);
        button_->deleteLater();
    }
    button_ = button;
    if (!button) return;
    button->setParent(box_);
    layout->addSpacing(8);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    button->show();
}

}  // namespace veltra
