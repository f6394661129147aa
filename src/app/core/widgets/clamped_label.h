#pragma once

#include <QHash>
#include <QLabel>

namespace veltra {

// Text limited to a number of lines; what does not fit ends in an ellipsis.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClampedLabel(const QString &text, int maxLines = 1, QWidget *parent = nullptr);

    QString fullText() const { return fullText_; }
    void setFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList clampedLines(int width) const;
    QStringList layOut(int width) const;
    void forgetMeasures() const;
    void checkMeasuredFont() const;
    qreal fullWidth() const;
    void updateShown();

    QString fullText_;
    int maxLines_;
    // Lines by width: a layout asks for the height at the same few widths again and again, and
    // breaking the text into lines is the costly part.
    mutable QHash<int, QStringList> linesByWidth_;
    mutable QFont measuredFont_;  // a style sheet sets the same font again on polish
    mutable qreal fullWidth_ = -1;  // of the whole text on one line
};

}  // namespace veltra
