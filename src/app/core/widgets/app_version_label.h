#pragma once

#include <QLabel>

namespace veltra {

// "Version " and the configured version, one line, cut with an ellipsis when too long.
class AppVersionLabel : public QLabel {
    Q_OBJECT
public:
    explicit AppVersionLabel(bool onPrimaryBackground, QWidget *parent = nullptr);

    QString fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateElided();
    QString fullText_;
};

}  // namespace veltra
