#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// The command-line modes for a school's IT, run instead of the client's window:
//   veltra-exam --pending [--json] [--data-dir DIR]   lists the submissions the machine holds
//   veltra-exam --send-pending [--data-dir DIR]       sends them as "Resubmit" does
// Exit codes: 0 done (everything sent, or nothing waiting), 1 a send failed, 2 nothing could be
// done (arguments, settings, database, or the client of this user is running).
namespace veltra::it {

enum class Command { none, pending, sendPending };

struct Options {
    Command command = Command::none;
    bool json = false;
    QString dataDir;  // empty: the client's own location rules
    QString error;    // the arguments cannot be used; then nothing runs
};

Options parseArguments(const QStringList &args);

// Runs the command the arguments name, before any window exists (no display needed); none when
// they name no command, so the client starts as usual. Loads the environment file itself.
std::optional<int> runFromCommandLine(int &argc, char **argv);

// The two commands, once the environment file is loaded.
QCoro::Task<int> listPending(Options options, QTextStream &out, QTextStream &err);
QCoro::Task<int> sendPending(Options options, QTextStream &out, QTextStream &err);

}  // namespace veltra::it
