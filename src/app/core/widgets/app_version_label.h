#pragma once

#include <QLabel>

namespace veltra {

// "Version " and the configured version, one line, cut with an ellipsis when too long.
//
//   new AppVersionLabel(AppVersionLabel::Background::surface, header);  // muted text
//   new AppVersionLabel(AppVersionLabel::Background::primary, panel);   // on a primary-coloured panel
class AppVersionLabel : public QLabel {
    Q_OBJECT
public:
    enum class Background { surface, primary };

    explicit AppVersionLabel(Background background = Background::surface, QWidget *parent = nullptr);

    QString fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateElided();
    QString fullText_;
};

}  // namespace veltra
