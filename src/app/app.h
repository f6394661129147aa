#pragma once

#include <QWidget>

namespace veltra::platform {
class Navigator;
}

namespace veltra {

// The root of the user interface: theme, locale and the page stack with the sign-in screen
// as its home. Holds no state of its own.
class VeltraExamApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int themeAnimationMs = 200;

    explicit VeltraExamApp(QWidget *parent = nullptr);
    platform::Navigator *navigator() const { return navigator_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    platform::Navigator *navigator_;
};

}  // namespace veltra
