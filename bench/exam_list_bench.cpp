// Times the road from a press on a class card to the exam list page drawn with its cards.
//
//   exam_list_bench [--exams N] [--without-indexes | --drop-index NAME ...] [--image FILE.png]
//                   [runs]                                  (default 60 exams and 30 runs)
//
// The school comes from `school_server --generate --dump DIR`; its rows are written into a fresh
// local database with plain inserts (no synchronisation). The first generated student's first
// class list is then given N exams (moved over from other class lists), a dozen of them with an
// attempt in every state. The class list screen runs in a window of 1280 x 800 (offscreen unless
// QT_QPA_PLATFORM says otherwise); one run presses the class card and ends when the window has
// drawn its first frame of the exam list with its N cards (painted and flushed). The page is then
// also rendered into an image, which is timed on its own: the figure it was measured with before
// (the cards there, then that image) counted a second painting of the whole window where the
// window had drawn its frame already. --without-indexes (or --drop-index NAME) measures without
// the indexes the client adds beyond the tables' own keys. --image keeps the last run's rendered
// page, to compare what the student sees. Under `valgrind --tool=callgrind --collect-atstart=no`
// only the measured runs are counted.

#include "core/database/app_database_schema.h"
#include "core/di/injection_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/clamped_label.h"
#include "features/class_list/view/class_list_screen.h"
#include "features/exam_list/view/exam_list_card.h"
#include "features/exam_list/view/exam_list_screen.h"
#include "generated_school.h"
#include "platform/bloc.h"
#include "platform/icons.h"
#include "platform/navigator.h"
#include "platform/task_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// Starts or stops callgrind's count (nothing when not run under it).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_INSTRUCTION_COUNT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_INSTRUCTION_COUNT()
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace veltra;

namespace {

constexpr qint64 kUserId = 100001;
constexpr qint64 kStudentId = 200001;

// Runs the event loop until done() holds; false after the time limit.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    QTimer tick;  // wakes the loop while the worker thread has the database
    tick.start(1);
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <typename T>
QList<T *> shown(QWidget *root) {
    QList<T *> out;
    for (T *w : root->findChildren<T *>())
        if (w->isVisible()) out << w;
    return out;
}

// CPU time of the calling thread so far. The run spans several turns of the event loop, so it
// is read at both ends rather than wrapped in one call.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The window, which says when it has drawn a frame: an update request is a paint of what changed
// and the flush of it to the screen.
class Window : public QWidget {
public:
    std::function<void()> onFrame;

protected:
    bool event(QEvent *event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::UpdateRequest && onFrame) onFrame();
        return handled;
    }
};

void print(const char *what, const std::vector<double> &ms) {
    const bench::Figures f = bench::figuresOf(ms);
    std::printf("%-34s min %7.2f ms  median %7.2f ms  mean %7.2f ms  p95 %7.2f ms  worst %7.2f ms\n", what, f.min,
                f.median, f.mean, f.p95, f.worst);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QStringList dropped = bench::indexesToDrop(args);
    QString imagePath;
    if (const qsizetype at = args.indexOf(QStringLiteral("--image")); at >= 0 && at + 1 < args.size()) {
        imagePath = args.at(at + 1);
        args.remove(at, 2);
    }
    int exams = 60;
    if (const qsizetype at = args.indexOf(QStringLiteral("--exams")); at >= 0 && at + 1 < args.size()) {
        exams = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    const int iterations = args.isEmpty() ? 30 : std::max(1, args.front().toInt());

    bench::GeneratedSchool school;
    auto db = school.database;

    struct Source {
        QString table;
        const char *endpoint;
    };
    const Source sources[] = {{tables::classListStudents, "api_class_list_students"},
                              {tables::classList, "api_class_list"},
                              {tables::exams, "api_exams"},
                              {tables::examItems, "api_exam_items"},
                              {tables::schoolPeriods, "api_school_periods"},
                              {tables::schoolYears, "api_school_year"}};
    std::vector<std::pair<QString, nlohmann::json>> bodies;
    for (const Source &s : sources) bodies.emplace_back(s.table, school.body(s.endpoint));

    QString classCode;
    const qint64 classId = platform::waitFor(db->transaction([&](platform::sqlite::Connection &c) {
        bench::dropIndexes(c, dropped);
        for (const auto &[table, rows] : bodies) bench::insertRows(c, table, rows);
        const auto first = c.query(QStringLiteral("SELECT MIN(class_list_id) AS id FROM %1 WHERE student_id = ? AND "
                                                  "deleted_at IS NULL")
                                       .arg(tables::classListStudents),
                                   {kStudentId});
        const qint64 id = first.front().value(QStringLiteral("id")).toLongLong();
        classCode = c.query(QStringLiteral("SELECT code FROM %1 WHERE id = ?").arg(tables::classList), {id})
                        .front()
                        .value(QStringLiteral("code"))
                        .toString();
        bench::giveClassExams(c, id, kUserId, exams);
        return id;
    }));
    std::printf("class list %lld (%s) of student %lld: %d exams; indexes dropped: %s\n", static_cast<long long>(classId),
                classCode.toUtf8().constData(), static_cast<long long>(kStudentId), exams,
                dropped.isEmpty() ? "none" : qPrintable(dropped.join(QStringLiteral(", "))));

    AppTheme::light().apply(app);
    platform::Icons::loadFonts();
    platform::waitFor(init());
    sl.replaceSingleton<LocalDatabase>(db);

    Window window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new platform::Navigator(&window);
    layout->addWidget(navigator);
    const UserModel user(kUserId, QStringLiteral("U-100001"), QStringLiteral("student00001"),
                         StudentModel(kStudentId, std::nullopt, std::nullopt, QStringLiteral("Bench"), std::nullopt,
                                      QStringLiteral("Student"), std::nullopt));
    auto *classes = new ClassListScreen(user);
    navigator->setHome(classes);
    window.resize(1280, 800);
    window.show();

    // The card whose title is the class code.
    auto classCard = [&]() -> QWidget * {
        for (ClampedLabel *title : shown<ClampedLabel>(classes))
            if (title->fullText() == classCode) return title->parentWidget();
        return nullptr;
    };
    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> toFrame, frameCpu, toImage;
    qsizetype built = 0;
    // The exam list on top with its cards in place and those in view shown.
    auto listShown = [&]() -> ExamListScreen * {
        auto *page = qobject_cast<ExamListScreen *>(navigator->top());
        auto *grid = page ? page->findChild<CardGrid *>() : nullptr;
        return grid && grid->isVisible() && grid->count() == exams && !shown<ExamListCard>(page).isEmpty() ? page
                                                                                                          : nullptr;
    };
    for (int i = 0; i < iterations + 3; ++i) {
        // The class list has reloaded after the return, so the press finds the database idle.
        if (!waitUntil([&] {
                return navigator->top() == classes && platform::BlocBase::handlersInFlight() == 0 &&
                       classCard() != nullptr;
            })) {
            std::fprintf(stderr, "the class list did not show the class card\n");
            return 1;
        }
        QWidget *card = classCard();
        if (i >= 3) TOGGLE_INSTRUCTION_COUNT();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        double framed = -1, framedCpu = 0;
        window.onFrame = [&] {
            if (framed >= 0 || !listShown()) return;
            framed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            framedCpu = threadCpuMs() - cpuStart;
        };
        // A press on the card, clear of its buttons.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(12, card->height() / 2));
        if (!waitUntil([&] { return framed >= 0; })) {
            std::fprintf(stderr, "the exam list did not draw %d cards\n", exams);
            return 1;
        }
        if (i >= 3) TOGGLE_INSTRUCTION_COUNT();
        window.onFrame = nullptr;
        ExamListScreen *page = listShown();
        built = page->findChildren<ExamListCard *>().size();
        QElapsedTimer rendering;
        rendering.start();
        image.fill(Qt::transparent);
        window.render(&image);
        const double rendered = static_cast<double>(rendering.nsecsElapsed()) / 1e6;
        if (i == iterations + 2 && !imagePath.isEmpty() && !image.save(imagePath)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(imagePath));
            return 1;
        }
        if (i >= 3) {  // the first runs warm the caches and fonts
            toFrame.push_back(framed);
            frameCpu.push_back(framedCpu);
            toImage.push_back(rendered);
        }
        navigator->pop();
        // What follows the return (the class list resumes and reloads) before the next press, as
        // a student's next click would only come after it. The popped page is deleted later, which
        // the application's event loop does at once; this loop runs outside exec(), so deletions
        // are flushed by hand, or every page would stay alive and slow the next runs down.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("%d runs after 3 warm-up runs, window 1280 x 800, %d cards (%lld of them built)\n", iterations, exams,
                static_cast<long long>(built));
    print("press -> frame with the cards drawn", toFrame);
    print("  of it CPU time of the GUI thread", frameCpu);
    print("rendering the page into an image", toImage);
    releaseServices();
    return 0;
}
