#pragma once

#include "exam_session_fixture.h"

#include "it_commands.h"

#include <QTextStream>

namespace veltra::test {

// One IT command run in-process over the sandbox's database: what it printed and its exit code.
struct CommandRun {
    int exitCode;
    QString out;
    QString err;
};

inline CommandRun run(const QStringList &args) {
    const it::Options options = it::parseArguments(args);
    QString out, err;
    QTextStream o(&out), e(&err);
    auto running = options.command == it::Command::pending ? it::listPending(options, o, e)
                                                           : it::sendPending(options, o, e);
    const int code = sync(std::move(running));
    return {code, out, err};
}

}  // namespace veltra::test
