// The floor for the start-up benchmark: the least a Qt Widgets program does to draw a window.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

class FirstFrame : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Sign In"));
    window.resize(1280, 800);
    FirstFrame f;
    window.installEventFilter(&f);
    window.show();
    return QApplication::exec();
}
