#pragma once

#include <QWidget>

namespace veltra {

// The first screen. For now the heading and the version; sign-in follows.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
};

}  // namespace veltra
