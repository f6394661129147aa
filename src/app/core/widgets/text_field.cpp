/*
 * Stacks a caption, a line edit and a message label in one column. The widgets hold all the state:
 * setError() writes the message into the label and error() reads it back from there, so there is
 * no second copy to keep in step.
 */
#include "core/widgets/text_field.h"

#include "core/theme/app_theme.h"
#include "platform/icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace veltra {

TextField::TextField(const QString &label, const QString &hint, const QString &iconName, QWidget *parent)
    : QWidget(parent) {
    const AppTheme &theme = AppTheme::light();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption_ = new QLabel(label, this);
    AppTheme::setTextStyle(caption_, TextRole::caption, theme.mutedOnSurface());
    layout->addWidget(caption_);
    layout->addSpacing(4);
    field_ = new QLineEdit(this);
    field_->setAccessibleName(label);
    field_->setPlaceholderText(hint);
    if (!iconName.isEmpty())
        field_->addAction(platform::Icons::icon(iconName, theme.mutedOnSurface()), QLineEdit::LeadingPosition);
    field_->setMinimumHeight(fieldHeight);
    caption_->setBuddy(field_);
    layout->addWidget(field_);
    error_ = new QLabel(this);
    AppTheme::setTextStyle(error_, TextRole::hint, theme.colors().error);
    error_->setContentsMargins(12, 4, 12, 0);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);
}

QString TextField::text() const { return field_->text(); }

// Only nullopt clears the error. An empty string still counts as one: the label is shown without
// text and the field is marked invalid.
void TextField::setError(const std::optional<QString> &message) {
    error_->setText(message.value_or(QString()));
    error_->setVisible(message.has_value());
    field_->setAccessibleDescription(message.value_or(QString()));
    field_->setProperty("invalid", message.has_value());
    // A style sheet does not re-evaluate its property selectors when a dynamic property changes;
    // unpolish and polish make it look at "invalid" again.
    field_->style()->unpolish(field_);
    field_->style()->polish(field_);
}

std::optional<QString> TextField::error() const {
    // isHidden() tells whether the label itself was hidden, so a message set before the window is
    // shown is still reported.
    return error_->isHidden() ? std::nullopt : std::optional<QString>(error_->text());
}

}  // namespace veltra
