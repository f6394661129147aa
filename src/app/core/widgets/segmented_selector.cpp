#include "core/widgets/segmented_selector.h"

#include "core/theme/app_theme.h"
#include "core/widgets/icon_label.h"
#include "platform/shaped_text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

namespace veltra {

namespace {

constexpr int kPadding = 14;
constexpr int kIconSize = 18;
constexpr int kIconGap = 4;

// One segment: a radio button to the accessibility layer and the keyboard, drawn as a part of
// the joined row.
class Segment : public QRadioButton {
public:
    Segment(const SegmentedSelector::Choice &choice, bool first, bool last, bool checkMark, QWidget *parent)
        : QRadioButton(choice.label, parent), icon_(choice.iconName), first_(first), last_(last), checkMark_(checkMark) {
        setFont(AppTheme::font(TextRole::label));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        const int text = qRound(platform::ShapedText::of(this->text(), font(), this)->advance());
        return QSize(kPadding + kIconSize + kIconGap + text + kPadding + 1, SegmentedSelector::preferredHeight);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole segment takes clicks, not just the area where the style would put the indicator
    // and text of a radio button.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override {
        const ColorScheme &c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(r, first_ || last_ ? radius : 0, first_ || last_ ? radius : 0);
        // Square off the side that joins the next segment.
        if (first_ && !last_) path.addRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()));
        if (last_ && !first_) path.addRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
        path = path.simplified();
        const bool on = isChecked();
        QColor fill = Qt::transparent;
        if (on) fill = c.secondaryContainer;
        else if (underMouse() && isEnabled()) fill = c.surfaceContainerHigh;
        p.fillPath(path, fill);
        p.setPen(QPen(isEnabled() ? c.outline : c.outlineVariant, 1));
        p.drawPath(path);
        if (hasFocus()) {
            p.setPen(QPen(c.primary, 2));
            p.drawPath(path);
        }
        QColor fg = on ? c.onSecondaryContainer : c.onSurface;
        if (!isEnabled()) fg = AppTheme::withAlpha(fg, 0.38);
        const QString glyph = on && checkMark_ ? QStringLiteral("check") : icon_;
        const int textWidth = qRound(platform::ShapedText::of(text(), font(), this)->advance());
        const int contentWidth = (glyph.isEmpty() ? 0 : kIconSize + kIconGap) + textWidth;
        int x = (width() - contentWidth) / 2;
        if (!glyph.isEmpty()) {
            IconLabel::paintGlyph(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), glyph, fg, kIconSize);
            x += kIconSize + kIconGap;
        }
        p.setPen(fg);
        p.setFont(font());
        platform::ShapedText::drawText(p, QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString icon_;
    bool first_;
    bool last_;
    bool checkMark_;
};

}  // namespace

SegmentedSelector::SegmentedSelector(QList<Choice> choices, bool checkMarkOnSelected, QWidget *parent)
    : QWidget(parent), choices_(std::move(choices)), group_(new QButtonGroup(this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    const int n = count();
    for (int i = 0; i < n; ++i) {
        auto *segment = new Segment(choices_[i], i == 0, i == n - 1, checkMarkOnSelected, this);
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    // An exclusive group starts with nothing checked; with no choices at all current() stays -1.
    if (n > 0) group_->button(0)->setChecked(true);
    // Arrow keys click the segment they move to, so this covers the keyboard too.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { emit selected(id); });
}

int SegmentedSelector::current() const { return group_->checkedId(); }

void SegmentedSelector::setCurrent(int index) {
    if (QAbstractButton *b = group_->button(index)) {
        // Checking a button in code does not count as a click, so selected() stays quiet anyway;
        // the blocker also silences the group's toggle signals. An index without a segment is
        // ignored.
        const QSignalBlocker block(group_);
        b->setChecked(true);
    }
}

// Null for an index without a segment. The cast holds because the constructor adds nothing but
// segments to the group.
QRadioButton *SegmentedSelector::segment(int index) const { return static_cast<QRadioButton *>(group_->button(index)); }

}  // namespace veltra
