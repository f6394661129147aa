// The client as a student uses it, driven from the command line instead of a keyboard: the host
// window, the real start-up, screens, database file and school server. Each argument is one
// step; the steps run in order, and what a step reads is printed on stdout, one line each:
//
//   driven_client 'signin alice alice123' 'open 1 11 start11' 'type Hello' 'wait-saved' idle
//
// Steps: signin USER PASSWORD | class CLASS (its exam list) | open CLASS EXAM PASSWORD (the class card, the exam card's
// action, its access dialog, as a student does) | open-direct CLASS EXAM (a start request pushed
// without the access rules) | type TEXT | select N | wait-saved | print-answer | print-status |
// print-mode | print-timer (the countdown's text) | wait-status TEXT (the status line starts
// with TEXT) | wait-file PATH (until the test creates it) | submit | card CLASS EXAM (presses the
// exam card's action; prints "PRESSED ACTION") | wait-card EXAM STATUS (the exam list shows the
// exam's card with that status) | press NAME | wait-dialog TITLE | wait-closed (the dialog
// closed by someone else) | wait-active (the window system gave the application the focus) |
// resize W H | shot PATH | sleep MS | idle | quit. For the crash soak: watch-saves (from now on
// prints "SHOWN ITEM TEXT" whenever the status line says "Saved locally at" for a text it did
// not print before) and type-slowly TEXT (a key every 30-160 ms, a pause of up to 1.2 s after a
// word; prints "KEY MS ITEM TEXT" after each key, MS the wall clock in ms since the epoch, TEXT
// the field's). The submit step prints "SUBMITTING" as it confirms. A failing step prints
// "ERROR ..." and ends the process with exit code 2.
#include "../../src/host/app_delegate.h"
#include "../../src/host/main_host_window.h"

#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/text_field.h"
#include "features/class_list/view/class_list_card.h"
#include "features/class_list/view/class_list_screen.h"
#include "features/exam_list/view/exam_access_dialog.h"
#include "features/exam_list/view/exam_list_card.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/answer_status.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/view/question_list.h"
#include "features/exam_session/view/timer_pill.h"
#include "main.h"
#include "platform/navigator.h"
#include "platform/plugin_registry.h"
#include "platform/process_end.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace veltra;

namespace {

struct StepError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void say(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString nameOf(QWidget *w) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QList<QWidget *> named(const QString &name) {
    QList<QWidget *> out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QList<QWidget *> all = top->findChildren<QWidget *>();
        all.prepend(top);
        for (QWidget *w : all)
            if (w->isVisible() && nameOf(w) == name) out << w;
    }
    return out;
}

template <typename T>
T *findNamed(const QString &name) {
    for (QWidget *w : named(name))
        if (auto *t = qobject_cast<T *>(w)) return t;
    return nullptr;
}

template <typename T>
T *findOne() {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (T *w : top->findChildren<T *>())
            if (w->isVisible()) return w;
    return nullptr;
}

QCoro::Task<> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// False when the time ran out. Everything is taken by value: the caller's temporaries are gone
// once this first waits.
QCoro::Task<bool> poll(std::function<bool()> cond, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!cond()) {
        if (elapsed.elapsed() > timeoutMs) co_return false;
        auto waiting = pause(20);
        co_await std::move(waiting);
    }
    co_return true;
}

// Waits for cond; a step that waits in vain fails with what it waited for.
QCoro::Task<> waitUntil(std::function<bool()> cond, std::string what, int timeoutMs = 60000) {
    auto polling = poll(std::move(cond), timeoutMs);
    if (!co_await std::move(polling)) throw StepError("timed out waiting for " + what);
}

platform::Navigator *navigator() { return findOne<platform::Navigator>(); }

ModalDialog *dialog() {
    return qobject_cast<ModalDialog *>(QApplication::activeModalWidget());
}

// In the open dialog when there is one (the screen's buttons stay visible behind it).
QAbstractButton *button(const QString &name) {
    if (ModalDialog *open = dialog())
        for (auto *b : open->findChildren<QAbstractButton *>())
            if (b->isVisible() && nameOf(b) == name) return b;
    if (auto *b = findNamed<QAbstractButton>(name)) return b;
    throw StepError(("no button " + name).toStdString());
}

void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

template <typename T, typename Pred>
T *findOne(Pred pred) {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (T *w : top->findChildren<T *>())
            if (w->isVisible() && pred(w)) return w;
    return nullptr;
}

ClassListCard *classCard(qint64 classlistId) {
    return findOne<ClassListCard>([classlistId](ClassListCard *c) { return c->enrollment().classListId() == classlistId; });
}
ExamListCard *examCard(qint64 examId) {
    return findOne<ExamListCard>([examId](ExamListCard *c) { return c->exam().id == examId; });
}

AnswerField *answerField() { return findOne<AnswerField>(); }
QString statusText() {
    auto *status = findOne<AnswerStatusLabel>();
    return status ? status->text() : QString();
}

QString escaped(QString text) { return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")); }

class Driver {
public:
    explicit Driver(QStringList steps) : steps_(std::move(steps)) {}

    QCoro::Task<> run() {
        try {
            auto mounted = waitUntil([] { return navigator() != nullptr; }, "the first screen");
            co_await std::move(mounted);
            for (const QString &step : steps_) {
                auto running = runStep(step);
                co_await std::move(running);
            }
        } catch (const std::exception &e) {
            say(QStringLiteral("ERROR ") + QString::fromUtf8(e.what()));
            std::fflush(stdout);
            std::_Exit(2);
        }
    }

private:
    QCoro::Task<> runStep(const QString &step) {
        const QStringList words = step.split(u' ', Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString rest = step.section(u' ', 1);
        if (verb == QLatin1String("signin")) {
            auto signingIn = signIn(words.value(1), words.value(2));
            co_await std::move(signingIn);
        } else if (verb == QLatin1String("class")) {
            auto opening = openClass(words.value(1).toLongLong());
            co_await std::move(opening);
        } else if (verb == QLatin1String("open")) {
            auto opening = openThroughExamList(words.value(1).toLongLong(), words.value(2).toLongLong(), words.value(3));
            co_await std::move(opening);
        } else if (verb == QLatin1String("card")) {
            auto pressing = pressExamCard(words.value(1).toLongLong(), words.value(2).toLongLong());
            co_await std::move(pressing);
        } else if (verb == QLatin1String("open-direct")) {
            auto opening = openDirect(words.value(1).toLongLong(), words.value(2).toLongLong());
            co_await std::move(opening);
        } else if (verb == QLatin1String("wait-card")) {
            const qint64 examId = words.value(1).toLongLong();
            const QString status = step.section(u' ', 2);
            const QString suffix = QStringLiteral(", ") + status;
            auto shown = waitUntil([examId, suffix] {
                auto *card = examCard(examId);
                return card && nameOf(card).endsWith(suffix);
            }, ("the exam card to show " + status).toStdString());
            co_await std::move(shown);
            say(QStringLiteral("CARD ") + nameOf(examCard(examId)));
        } else if (verb == QLatin1String("type")) {
            QWidget *field = answerField();
            if (!field || !field->isEnabled()) throw StepError("no answer field to type into");
            field->setFocus();
            QTest::keyClicks(field, rest);
        } else if (verb == QLatin1String("type-slowly")) {
            auto typing = typeSlowly(rest);
            co_await std::move(typing);
        } else if (verb == QLatin1String("watch-saves")) {
            watchSaves();
        } else if (verb == QLatin1String("select")) {
            click(button(QStringLiteral("Q") + words.value(1)));
        } else if (verb == QLatin1String("wait-saved")) {
            auto saved = waitUntil([] { return statusText().startsWith(QStringLiteral("Saved locally at ")); }, "the answer to be saved");
            co_await std::move(saved);
            say(QStringLiteral("SAVED ") + statusText());
        } else if (verb == QLatin1String("wait-status")) {
            auto shown = waitUntil([rest] { return statusText().startsWith(rest); }, ("the status " + rest).toStdString());
            co_await std::move(shown);
            say(QStringLiteral("STATUS ") + statusText());
        } else if (verb == QLatin1String("wait-file")) {
            auto created = waitUntil([rest] { return QFileInfo::exists(rest); }, ("the file " + rest).toStdString(), 300000);
            co_await std::move(created);
        } else if (verb == QLatin1String("print-timer")) {
            auto *timer = findOne<TimerPill>();
            say(QStringLiteral("TIMER ") + (timer ? timer->text() : QString()));
        } else if (verb == QLatin1String("print-answer")) {
            say(QStringLiteral("ANSWER ") + escaped(answerField() ? answerField()->toPlainText() : QString()));
        } else if (verb == QLatin1String("print-status")) {
            say(QStringLiteral("STATUS ") + statusText());
        } else if (verb == QLatin1String("print-mode")) {
            for (const char *mode : {"Started", "Resumed", "Reopened"})
                if (!named(QString::fromLatin1(mode)).isEmpty()) say(QStringLiteral("MODE ") + QString::fromLatin1(mode));
        } else if (verb == QLatin1String("submit")) {
            auto submitting = submit();
            co_await std::move(submitting);
        } else if (verb == QLatin1String("press")) {
            click(button(rest));
        } else if (verb == QLatin1String("wait-dialog")) {
            auto shown = waitUntil([rest] { return dialog() && dialog()->title() == rest; }, rest.toStdString());
            co_await std::move(shown);
            say(QStringLiteral("DIALOG ") + rest);
        } else if (verb == QLatin1String("wait-closed")) {
            // Closed by someone else: the student at the keyboard, in a desktop test.
            auto closed = waitUntil([] { return !dialog(); }, "the dialog to close");
            co_await std::move(closed);
            say(QStringLiteral("CLOSED"));
        } else if (verb == QLatin1String("wait-active")) {
            auto active = waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, "the focus");
            co_await std::move(active);
            say(QStringLiteral("ACTIVE"));
        } else if (verb == QLatin1String("resize")) {
            if (QWidget *w = navigator() ? navigator()->window() : nullptr) {
                // Narrower than the window's minimum too: the narrow layouts are looked at this way.
                const QSize size(words.value(1).toInt(), words.value(2).toInt());
                w->setMinimumSize(w->minimumSize().boundedTo(size));
                w->resize(size);
            }
        } else if (verb == QLatin1String("shot")) {
            auto settled = pause(400);
            co_await std::move(settled);
            shot(rest);
        } else if (verb == QLatin1String("sleep")) {
            auto sleeping = pause(words.value(1).toInt());
            co_await std::move(sleeping);
        } else if (verb == QLatin1String("idle")) {
            say(QStringLiteral("IDLE"));
            while (true) {
                auto waiting = pause(1000);
                co_await std::move(waiting);
            }
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::exit(0);
        } else {
            throw StepError(("unknown step " + step).toStdString());
        }
    }

    QCoro::Task<> signIn(QString user, QString password) {
        auto ready = waitUntil(
            [] {
                auto *field = findNamed<QLineEdit>(QStringLiteral("Username"));
                auto *signIn = findNamed<QAbstractButton>(QStringLiteral("Sign in"));
                return field && signIn && field->isEnabled() && signIn->isEnabled();
            }, "sign-in to be possible", 120000);
        co_await std::move(ready);
        findNamed<QLineEdit>(QStringLiteral("Username"))->setText(user);
        findNamed<QLineEdit>(QStringLiteral("Password"))->setText(password);
        click(button(QStringLiteral("Sign in")));
        auto signedIn = waitUntil([] { return findOne<ClassListScreen>() != nullptr; }, "the class list");
        co_await std::move(signedIn);
        user_ = findOne<ClassListScreen>()->user();
        say(QStringLiteral("SIGNED-IN ") + QString::number(user_->id()));
    }

    QCoro::Task<> openClass(qint64 classlistId) {
        if (!user_) throw StepError("not signed in");
        auto classShown = waitUntil([classlistId] { return classCard(classlistId) != nullptr; }, "the class card");
        co_await std::move(classShown);
        classCard(classlistId)->activate();
    }

    // As a student does: the class card, the exam card's action, the password in its access
    // dialog; the exam list then pushes the session.
    QCoro::Task<> openThroughExamList(qint64 classlistId, qint64 examId, QString password) {
        auto pressing = pressExamCard(classlistId, examId);
        co_await std::move(pressing);
        auto asked = waitUntil([] { return qobject_cast<ExamAccessDialog *>(dialog()) != nullptr; }, "the access dialog");
        co_await std::move(asked);
        QLineEdit *field = qobject_cast<ExamAccessDialog *>(dialog())->passwordField()->field();
        field->setFocus();
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
        auto opened = waitForSession();
        co_await std::move(opened);
    }

    // The class card, then the exam card's action (start, reopen, resubmit).
    QCoro::Task<> pressExamCard(qint64 classlistId, qint64 examId) {
        auto classOpening = openClass(classlistId);
        co_await std::move(classOpening);
        auto examShown = waitUntil(
            [examId] {
                auto *card = examCard(examId);
                return card && card->actionButton() && card->actionButton()->isEnabled();
            }, "the exam card");
        co_await std::move(examShown);
        say(QStringLiteral("PRESSED ") + nameOf(examCard(examId)->actionButton()));
        click(examCard(examId)->actionButton());
    }

    // A start request pushed without the access rules, for attempts those rules would refuse.
    QCoro::Task<> openDirect(qint64 classlistId, qint64 examId) {
        if (!user_) throw StepError("not signed in");
        ExamSessionRequest request;
        request.userId = user_->id();
        request.classlistId = classlistId;
        request.examId = examId;
        auto db = sl.get<LocalDatabase>();
        auto reading = db->run([classlistId](platform::sqlite::Connection &c) {
            return c.query(QStringLiteral("SELECT code, name FROM class_list WHERE id = ?"), {classlistId});
        });
        const auto rows = co_await std::move(reading);
        const QString code = rows.empty() ? QString() : rows.front().at(0).toString().trimmed();
        const QString name = rows.empty() ? QString() : rows.front().at(1).toString().trimmed();
        request.classTitle = !code.isEmpty() ? code : !name.isEmpty() ? name : QStringLiteral("Class %1").arg(classlistId);
        if (!code.isEmpty() && !name.isEmpty()) request.classSubtitle = name;
        const QString displayName = user_->student().displayName().trimmed();
        request.studentName = !displayName.isEmpty() ? displayName : user_->username().value_or(QStringLiteral("Student"));
        navigator()->push(new ExamSessionScreen(request));
        auto opened = waitForSession();
        co_await std::move(opened);
    }

    static QCoro::Task<> waitForSession() {
        auto loaded = waitUntil([] { return answerField() != nullptr || !named(QStringLiteral("Session unavailable")).isEmpty(); }, "the session");
        co_await std::move(loaded);
        if (!answerField()) throw StepError("the session did not open");
        say(QStringLiteral("OPENED"));
    }

    QCoro::Task<> submit() {
        auto *list = findOne<QuestionList>();
        if (!list) throw StepError("no session");
        click(list->entry(list->count() - 1));
        click(button(QStringLiteral("Submit")));
        auto asked = waitUntil([] { return dialog() && dialog()->title() == QStringLiteral("Submit Exam?"); }, "the submit confirmation");
        co_await std::move(asked);
        say(QStringLiteral("SUBMITTING"));
        click(button(QStringLiteral("Submit")));
        auto done = waitUntil(
            [] {
                return dialog() && (dialog()->title() == QStringLiteral("Submitted") ||
                                    dialog()->title() == QStringLiteral("Saved Locally"));
            }, "the submission's result");
        co_await std::move(done);
        say(QStringLiteral("RESULT ") + dialog()->title());
    }

    static QCoro::Task<> typeSlowly(QString text) {
        auto *random = QRandomGenerator::global();
        for (const QChar c : text) {
            AnswerField *field = answerField();
            if (!field || !field->isEnabled() || !field->buffer()) throw StepError("no answer field to type into");
            field->setFocus();
            // As a student who clicked at the end of the answer.
            field->moveCursor(QTextCursor::End);
            QTest::keyClicks(field, QString(c));
            say(QStringLiteral("KEY %1 %2 ").arg(QDateTime::currentMSecsSinceEpoch()).arg(field->buffer()->itemId()) +
                escaped(field->buffer()->text()));
            auto waiting = pause(c == u' ' ? random->bounded(1200) : 30 + random->bounded(130));
            co_await std::move(waiting);
        }
    }

    static void watchSaves() {
        auto *timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [last = QString()]() mutable {
            AnswerField *field = answerField();
            if (!field || !field->buffer() || !statusText().startsWith(QStringLiteral("Saved locally at "))) return;
            const QString shown = QString::number(field->buffer()->itemId()) + u' ' + escaped(field->buffer()->text());
            if (shown == last) return;
            last = shown;
            say(QStringLiteral("SHOWN ") + shown);
        });
        timer->start(5);
    }

    static void shot(const QString &path) {
        QWidget *window = navigator() ? navigator()->window() : nullptr;
        if (!window) throw StepError("no window");
        QPixmap picture;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QRect frame = window->frameGeometry();
            picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        } else {
            picture = window->grab();
        }
        if (!picture.save(path)) throw StepError(("cannot write " + path).toStdString());
        say(QStringLiteral("SHOT ") + path);
    }

    QStringList steps_;
    std::optional<UserModel> user_;
};

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra Exam"));
    host::AppDelegate delegate(app);
    platform::ProcessEnd::instance().install();
    int exitCode = 0;
    {
        host::MainHostWindow window;
        QObject::connect(&window, &host::MainHostWindow::startupFailed, &app, [](const StartupFailure &failure) {
            say(QStringLiteral("ERROR start-up: ") + failure.cause());
            QCoreApplication::exit(1);
        });
        window.awakeFromNib({});
        Driver driver(QCoreApplication::arguments().mid(1));
        QTimer::singleShot(0, &app, [&driver] { driver.run(); });
        exitCode = QApplication::exec();
        releaseServices();
    }
    return exitCode;
}
