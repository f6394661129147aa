#include "core/widgets/clamped_label.h"

#include "platform/shaped_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace veltra {

// A maxLines below 1 counts as 1. The label starts with the whole text, and the first resize cuts
// it.
ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), fullText_(text), maxLines_(qMax(1, maxLines)) {
    // Plain text keeps markup characters literal, so what QLabel draws is what was measured here.
    setTextFormat(Qt::PlainText);
    // The line breaks come as newlines from updateShown; wrapping by QLabel could add lines beyond
    // the limit.
    setWordWrap(false);
    setToolTip(QString());
    // Ignored lets a layout make the label narrower than its text, which is what brings the
    // cutting into play.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(maxLines_ > 1);
    setSizePolicy(policy);
    setText(fullText_);
}

void ClampedLabel::setFullText(const QString &text) {
    if (text == fullText_) return;
    fullText_ = text;
    forgetMeasures();
    updateShown();
    updateGeometry();
}

void ClampedLabel::forgetMeasures() const {
    linesByWidth_.clear();
    fullWidth_ = -1;
}

void ClampedLabel::checkMeasuredFont() const {
    if (font() == measuredFont_) return;
    measuredFont_ = font();
    forgetMeasures();
}

// Takes the width without the margins; callers subtract them first. The font check comes before
// the lookup because lines cached for another font would be wrong.
QStringList ClampedLabel::clampedLines(int width) const {
    checkMeasuredFont();
    if (const auto found = linesByWidth_.constFind(width); found != linesByWidth_.cend()) return *found;
    // Resizing a window passes through many widths; only the recent ones are asked again.
    if (linesByWidth_.size() >= 8) linesByWidth_.clear();
    return *linesByWidth_.insert(width, layOut(width));
}

qreal ClampedLabel::fullWidth() const {
    checkMeasuredFont();
    // Kept across labels: the same titles come back each time their screen is opened.
    if (fullWidth_ < 0) fullWidth_ = platform::ShapedText::of(fullText_, font(), this)->advance();
    return fullWidth_;
}

namespace {
// One plain line: breaking and eliding would give it back unchanged when it fits.
bool isPlainLine(const QString &text) {
    // Space at either end rules the shortcut out, since the line breaking below trims it.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}
}  // namespace

QStringList ClampedLabel::layOut(int width) const {
    const QFontMetrics fm(font());
    // No room to measure against yet, so the text goes back uncut as one line.
    if (width <= 0) return {fullText_};
    if (fullWidth() <= width && isPlainLine(fullText_)) return {fullText_};
    if (maxLines_ == 1) return {fm.elidedText(fullText_, Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(fullText_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines_ 3 this holds once two lines are stored: the third starts at its own
        // textStart and takes everything after it. simplified() turns newlines in that rest into
        // spaces, so it stays one line.
        if (lines.size() == maxLines_ - 1) {
            // The last allowed line takes the rest of the text, elided.
            lines << fm.elidedText(fullText_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << fullText_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // An empty text may yield no line; one empty line keeps the height at one row.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int lines = static_cast<int>(clampedLines(width - m.left() - m.right()).size());
    return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize ClampedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    // The added pixel covers a fractional width that was rounded down, so a label given its hint
    // shows the text whole.
    const int w = qRound(fullWidth()) + m.left() + m.right() + 1;
    return QSize(w, fm.lineSpacing() + m.top() + m.bottom());
}

QSize ClampedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(0, QFontMetrics(font()).lineSpacing() + m.top() + m.bottom());
}

void ClampedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateShown();
}

void ClampedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateShown();
        updateGeometry();
    }
}

void ClampedLabel::updateShown() {
    // Not at the default size a widget has before anyone sized or showed it: the whole text until
    // the first resize.
    if (!testAttribute(Qt::WA_Resized) && testAttribute(Qt::WA_PendingResizeEvent)) {
        if (text() != fullText_) setText(fullText_);
        setToolTip(QString());
        return;
    }
    const QMargins m = contentsMargins();
    const QString shown = clampedLines(width() - m.left() - m.right()).join(u'\n');
    // QLabel::setText asks for a new layout, so it is skipped when a resize leaves the lines as
    // they were.
    if (shown != text()) setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace veltra
