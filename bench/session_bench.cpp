// The exam-session screen, measured offscreen with a real database file and the real clock.
//
//   session_bench keystroke [keys]    a key in the answer field to the screen updated (status
//                                     line, answered count, list mark, painted), 40 questions,
//                                     a 20,000-character answer of prose
//   session_bench keystroke-unbroken  the same with an answer of one 20,000-character word
//   session_bench idle [seconds]      CPU of the whole process while the countdown runs (60 s)
//   session_bench save [saves]        the debounce firing to "Saved locally at" shown, with a
//                                     million answer rows in the database
//
// Under `valgrind --tool=callgrind --collect-atstart=no` only the measured keys are counted.
#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/theme/app_theme.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/answer_status.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"
#include "platform/env_file.h"
#include "platform/navigator.h"
#include "platform/plugin_registry.h"
#include "platform/task_util.h"
#include "platform/window_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

// Starts or stops callgrind's count (nothing when not run under it).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_INSTRUCTION_COUNT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_INSTRUCTION_COUNT()
#endif
#include <numeric>
#include <vector>

using namespace veltra;

namespace {

constexpr int kItems = 40;
constexpr qint64 kUser = 5, kClass = 7, kExam = 42;

// The start request of prepareSchool and the reopen request of showSession share user, class list
// and exam; reopening adds 120 minutes.
ExamSessionRequest request(ExamSessionAccessMode mode) {
    ExamSessionRequest r;
    r.userId = kUser;
    r.classlistId = kClass;
    r.examId = kExam;
    r.accessMode = mode;
    r.reopenMinutes = mode == ExamSessionAccessMode::reopen ? 120 : 0;
    r.classTitle = QStringLiteral("BIO-10");
    return r;
}

// Prose: sentences of ordinary words, a paragraph break every six sentences; or, for the worst
// case of text layout, one unbroken word.
bool unbrokenAnswer = false;

// Whole sentences are added until the text is long enough, then left() cuts it to exactly chars
// characters, perhaps in mid-word. Every sixth sentence (i = 5, 11, ...) ends with the line break.
QString answerText(int chars) {
    if (unbrokenAnswer) return QString(chars, QLatin1Char('w'));
    const QString sentence = QStringLiteral("The cell membrane controls what enters and leaves the cell, and it keeps "
                                            "the inside of the cell stable. ");
    QString text;
    for (int i = 0; text.size() < chars; ++i) text += sentence + (i % 6 == 5 ? QStringLiteral("\n") : QString());
    return text.left(chars);
}

// Blocks until the database task has finished, so later steps can count on its rows. The caller
// gets what fn returns.
template <typename F>
auto onDatabase(F fn) {
    auto db = sl.get<LocalDatabase>();
    return platform::waitFor(db->run(std::move(fn)));
}

// The exam with its questions, an attempt opened once, and answerChars of text in the first
// question of the attempt's order. extraAnswerRows other answer rows go in first.
void prepareSchool(int answerChars, qint64 extraAnswerRows) {
    onDatabase([=](platform::sqlite::Connection &c) {
        // One transaction holds all the inserts. Without it SQLite would commit after each
        // statement, which for a million rows would take far longer.
        c.executeScript(QStringLiteral("BEGIN"));
        c.execute(QStringLiteral("INSERT INTO exams (id, classlist_id, term, time_limit) VALUES (?, ?, ?, 120)"),
                  {kExam, kClass, QStringLiteral("Human Anatomy Final")});
        for (int i = 1; i <= kItems; ++i)
            c.execute(QStringLiteral("INSERT INTO exam_items (id, exam_id, description, points) VALUES (?, ?, ?, 2)"),
                      {i, kExam, QStringLiteral("Question %1: describe it.").arg(i)});
        // Other students' answers: attempts of 40 questions each for exam 42 in other class lists.
        for (qint64 row = 0; row < extraAnswerRows; ++row)
            c.execute(QStringLiteral("INSERT INTO responses_log (user_id, classlist_id, exam_id, exam_item_id, "
                                     "responses, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                      {1000 + row / kItems, 1000 + row / kItems, kExam, row % kItems + 1, QStringLiteral("an answer"),
                       QStringLiteral("2026-03-02T10:00:00.000")});
        c.executeScript(QStringLiteral("COMMIT"));
        return 0;
    });
    // The attempt has to be opened before the UPDATE below: nothing in this function inserts into
    // exam_attempt_items, and an UPDATE changes existing rows without adding any.
    platform::waitFor(sl.get<ExamSessionRepository>()->openSession(request(ExamSessionAccessMode::start)));
    onDatabase([=](platform::sqlite::Connection &c) {
        return c.execute(QStringLiteral("UPDATE responses_log SET responses = ? WHERE user_id = ? AND exam_item_id = "
                                        "(SELECT exam_item_id FROM exam_attempt_items WHERE user_id = ? ORDER BY "
                                        "item_order LIMIT 1)"),
                         {answerText(answerChars), kUser, kUser});
    });
}

struct Fixture {
    QWidget *window = nullptr;
    ExamSessionScreen *screen = nullptr;
    std::shared_ptr<ExamSessionBloc> bloc;
};

// Puts the exam screen into a window and runs the event loop until its answer field is visible.
// prepareSchool has to come first, as the screen reopens an existing attempt.
Fixture showSession() {
    Fixture f;
    f.window = new QWidget;
    auto *layout = new QVBoxLayout(f.window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new platform::Navigator(f.window);
    layout->addWidget(navigator);
    platform::PluginRegistry::instance().registerWindowManager(std::make_shared<platform::QtWindowManager>(f.window));
    platform::PluginRegistry::instance().registerRootView(f.window);
    f.window->resize(1280, 800);
    f.window->show();
    navigator->setHome(new QWidget);
    f.screen = new ExamSessionScreen(request(ExamSessionAccessMode::reopen));
    navigator->push(f.screen);
    QElapsedTimer t;
    t.start();
    // Loading needs the event loop, so the wait processes events in slices of up to 20 ms and
    // gives up after 60 s. The field has to exist once the screen is constructed; the wait is for
    // it to be shown.
    while (!f.screen->findChild<AnswerField *>()->isVisible() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass takes what is still queued once the field is visible, which would otherwise
    // count in the first figure.
    QCoreApplication::processEvents();
    return f;
}

struct Figures {
    double mean, median, p95, max;
};

// Sorts its own copy, which must not be empty. For 30 values the median is the sorted value at
// index 15, the upper of the two middle ones, and p95 the one at index 28 (30 * 95 / 100, rounded
// down).
Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
    return {mean, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

void print(const char *what, const Figures &f, size_t n) {
    std::printf("%s over %zu: mean %.3f ms, median %.3f ms, p95 %.3f ms, max %.3f ms\n", what, n, f.mean, f.median,
                f.p95, f.max);
}

int keystroke(int keys) {
    prepareSchool(20000, 0);
    Fixture f = showSession();
    auto *field = f.screen->findChild<AnswerField *>();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < keys; ++i) {
        TOGGLE_INSTRUCTION_COUNT();
        t.start();
        QTest::keyClick(field, static_cast<Qt::Key>(Qt::Key_A + i % 26));
        // Layout and painting of what changed.
        QCoreApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
        TOGGLE_INSTRUCTION_COUNT();
    }
    std::printf("answer length at the end: %lld characters, %d questions\n",
                static_cast<long long>(field->toPlainText().size()), kItems);
    print("keystroke to screen updated", figures(ms), ms.size());
    return 0;
}

// User plus system time of the process with all its threads, so worker threads count too. It is a
// running total: callers take the difference of two readings.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int idle(int seconds) {
    prepareSchool(200, 0);
    Fixture f = showSession();
    // Settle first: opening costs are not idle time.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer stop;
    stop.setSingleShot(true);
    // exec() sleeps between events, so apart from the one stop timer the CPU time measured comes
    // from the application itself.
    QEventLoop loop;
    QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
    stop.start(seconds * 1000);
    loop.exec();
    const double cpu = cpuSeconds() - before;
    // The real elapsed time is the divisor, since the timer may fire late: 0.3 s of CPU in 60.0 s
    // prints as 0.500 %.
    const double elapsed = wall.elapsed() / 1000.0;
    std::printf("idle with the countdown running: %.3f s CPU in %.1f s = %.3f %% of one core\n", cpu, elapsed,
                100.0 * cpu / elapsed);
    return 0;
}

// The state machine the screen obtained (the registry makes one per lookup).
std::weak_ptr<ExamSessionBloc> lastBloc;

// Types one key at a time and lets the state changes of the screen's bloc start and stop the
// clock, so the debounce delay itself is not in the figures.
int save(int saves) {
    constexpr qint64 kRows = 1'000'000;
    QElapsedTimer filling;
    filling.start();
    prepareSchool(200, kRows);
    const qint64 rows = onDatabase([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT COUNT(*) FROM responses_log")).front().at(0).toLongLong();
    });
    std::printf("answer rows in the database: %lld (written in %.1f s)\n", static_cast<long long>(rows),
                filling.elapsed() / 1000.0);
    Fixture f = showSession();
    // The factory in main() sets lastBloc when a bloc is looked up, so this has to follow
    // showSession(). The shared pointer keeps the bloc alive while the handler below is connected.
    auto bloc = lastBloc.lock();
    auto *field = f.screen->findChild<AnswerField *>();
    auto *status = f.screen->findChild<AnswerStatusLabel *>();
    const qint64 itemId = field->buffer()->itemId();
    std::vector<double> ms;
    QElapsedTimer t;
    // Kept between calls of the handler, so a state change in the middle of a save neither
    // restarts the clock nor adds a figure.
    bool saving = false;
    int wrong = 0;
    // Connected after the screen: runs once the screen has drawn the same state.
    QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, [&] {
        const auto *state = std::get_if<ExamSessionLoaded>(&bloc->state());
        if (!state) return;
        if (!saving && state->isSaving(itemId)) {
            saving = true;  // the debounce has just fired: the event went out with this state
            t.start();
        } else if (saving && !state->isSaving(itemId)) {
            saving = false;
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (!status->text().startsWith(QStringLiteral("Saved locally at "))) ++wrong;
        }
    });
    for (int i = 0; i < saves; ++i) {
        // The next key waits for one more figure, since keys typed within one debounce could end
        // in a single save. After 10 s without one the loop goes on, and the printed count is then
        // lower than saves.
        const size_t before = ms.size();
        QTest::keyClick(field, Qt::Key_X);
        QElapsedTimer limit;
        limit.start();
        while (ms.size() == before && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    print("debounce fired to \"Saved locally at\" shown", figures(ms), ms.size());
    if (wrong) std::printf("%d saves ended without \"Saved locally at\"\n", wrong);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Qt picks the platform plugin while QApplication is constructed, so this has to be set
    // before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    // Moves the home directory into the temporary one before the services start, so that files
    // kept under it land there. XDG_DATA_HOME would take precedence over HOME for the data
    // directory, hence its removal.
    qputenv("HOME", QDir(temp.path()).filePath(QStringLiteral("home")).toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QDir::setCurrent(temp.path());
    platform::EnvStore::instance().loadFromString(QStringLiteral("APP_NAME=Bench\nAPI_BASE_URL=http://127.0.0.1:9\n"));
    LocalDatabase::configureDatabaseFactory();
    AppTheme::light().apply(app);
    sl.registerFactory<ExamSessionBloc>([] {
        auto bloc = std::make_shared<ExamSessionBloc>(sl.get<ExamSessionRepository>());
        lastBloc = bloc;
        return bloc;
    });
    platform::waitFor(init());
    // Opened here so that creating the file is not part of the filling time in save().
    platform::waitFor(sl.get<LocalDatabase>()->database());

    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("keystroke");
    // atoi gives 0 for text that is no number, and a count of 0 or less selects the mode's own
    // default: "save abc" makes 30 saves.
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    int result = 1;
    if (mode == QLatin1String("keystroke")) result = keystroke(n > 0 ? n : 500);
    else if (mode == QLatin1String("keystroke-unbroken")) {
        unbrokenAnswer = true;
        result = keystroke(n > 0 ? n : 200);
    }
    else if (mode == QLatin1String("idle")) result = idle(n > 0 ? n : 60);
    else if (mode == QLatin1String("save")) result = save(n > 0 ? n : 30);
    else std::fprintf(stderr, "usage: session_bench keystroke|keystroke-unbroken|idle|save [count]\n");
    // Services are released while app and temp still exist; both are destroyed when main returns.
    releaseServices();
    return result;
}
