#pragma once

// The generated school for the benchmarks: dumped by the school server, written into a fresh
// local database with plain inserts (no synchronisation).

#include "core/database/local_database.h"

#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace veltra::bench {

// A temporary home with the generated school's bodies and a LocalDatabase on a new file.
class GeneratedSchool {
public:
    // Runs `school_server --generate --dump`; throws when that fails.
    GeneratedSchool();
    // The records of one dumped endpoint ("api_exams", ...).
    nlohmann::json body(const char *endpoint) const;

    std::shared_ptr<LocalDatabase> database;

private:
    QTemporaryDir temp_;
};

// Plain inserts of the table's known columns; the teacher passwords are left out.
int insertRows(platform::sqlite::Connection &c, const QString &table, const nlohmann::json &rows);

// Makes class list classId one of `exams` live exams, moving exams over from other class lists
// (the school has 2,000), and gives the first dozen an attempt of userId in each state: open,
// timed out, sent, reopened; each with its question order, as the client writes it. (An open
// attempt whose exam has ended is closed and queued by the first press, as in a school.)
void giveClassExams(platform::sqlite::Connection &c, qint64 classId, qint64 userId, int exams);

// The indexes the client creates beyond the tables' own keys that a benchmark is to run
// without: every one for "--without-indexes", or one for each "--drop-index NAME". Other
// arguments are left in args.
QStringList indexesToDrop(QStringList &args);
// Throws for a name the client does not create.
void dropIndexes(platform::sqlite::Connection &c, const QStringList &names);

// Milliseconds per run, summarised.
struct Figures {
    double min, median, mean, p95, worst;
};
Figures figuresOf(std::vector<double> ms);

// Milliseconds of CPU time spent in fn by the calling thread, or with CLOCK_PROCESS_CPUTIME_ID
// by every thread of the process: unlike wall time, it does not grow when other processes load
// the machine, nor with the time a commit waits for the disk.
double cpuMs(const std::function<void()> &fn, clockid_t clock = CLOCK_THREAD_CPUTIME_ID);

}  // namespace veltra::bench
