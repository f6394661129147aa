#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

class QTextStream;

// veltra-exam --check [--json]: whether this machine is ready for an exam, for a school's IT, with
// no display (over ssh, in a loop over machines). One line per check: ok, or the problem and
// what to do about it. It changes nothing: it writes no file, starts no synchronisation and
// takes no lock; the school server is asked once, with the client's own request code.
// Exit codes: 0 every check passed (warnings allowed), 1 a check found a problem, 2 the check
// could not run (bad arguments, no settings file).
namespace veltra::readiness {

enum class Status { ok, warning, problem };

struct CheckLine {
    QString name;  // "school server"
    Status status = Status::ok;
    QString message;  // what was found
    QString action;   // what to do about it; empty when there is nothing to do
    nlohmann::ordered_json details = nlohmann::ordered_json::object();  // the same, as values

    static CheckLine ok(QString name, QString message) { return {std::move(name), Status::ok, std::move(message), {}}; }
    static CheckLine warning(QString name, QString message, QString action) {
        return {std::move(name), Status::warning, std::move(message), std::move(action)};
    }
    static CheckLine problem(QString name, QString message, QString action) {
        return {std::move(name), Status::problem, std::move(message), std::move(action)};
    }
};

// Runs --check when the arguments ask for it (before any window exists); none otherwise, so
// the client starts as usual. Loads the environment file itself.
std::optional<int> runFromCommandLine(int &argc, char **argv);

// Every check in order, once the environment file is loaded.
QCoro::Task<std::vector<CheckLine>> runChecks(QString environmentPath, QStringList settingsProblems);

// "clock: problem: <message>. <action>"; one per line.
QString asText(const std::vector<CheckLine> &lines);
QString asJson(const std::vector<CheckLine> &lines);
int exitCodeOf(const std::vector<CheckLine> &lines);

}  // namespace veltra::readiness
