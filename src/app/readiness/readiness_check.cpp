#include "readiness/readiness_check.h"

#include "core/config/app_env.h"
#include "core/database/local_database.h"
#include "core/services/update_service.h"
#include "main.h"
#include "platform/env_file.h"
#include "platform/task_util.h"
#include "readiness/checks.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <limits>

namespace veltra::readiness {

namespace {

const QString kUsage = QStringLiteral("usage: veltra-exam --check [--json]");

QString statusWord(Status status) {
    switch (status) {
    case Status::ok:
        return QStringLiteral("ok");
    case Status::warning:
        return QStringLiteral("warning");
    case Status::problem:
        return QStringLiteral("problem");
    }
    return QString();
}

}  // namespace

QCoro::Task<std::vector<CheckLine>> runChecks(QString environmentPath, QStringList settingsProblems) {
    std::vector<CheckLine> lines;
    lines.push_back(settingsLine(environmentPath, settingsProblems));
    QNetworkAccessManager http;
    auto probing = probeServer(http);
    const ServerProbe probe = co_await std::move(probing);
    lines.push_back(serverLine(probe));
    lines.push_back(proxyLine(probe));
    lines.push_back(clockLine(probe));
    lines.push_back(zoneLine());
    auto data = dataFolderLine();
    lines.push_back(co_await std::move(data));
    lines.push_back(credentialStoreLine());
    lines.push_back(desktopLine());
    const UpdateService updateService;
    auto updates = updateService.readiness();
    lines.push_back(updatesLine(co_await std::move(updates)));
    co_return lines;
}

QString asText(const std::vector<CheckLine> &lines) {
    QString text;
    for (const CheckLine &l : lines) {
        text += QStringLiteral("%1: %2: %3").arg(l.name, statusWord(l.status), l.message);
        if (!l.action.isEmpty()) text += QStringLiteral(". ") + l.action;
        text += u'\n';
    }
    return text;
}

QString asJson(const std::vector<CheckLine> &lines) {
    auto checks = nlohmann::ordered_json::array();
    for (const CheckLine &l : lines) {
        nlohmann::ordered_json item;
        item["check"] = l.name.toStdString();
        item["status"] = statusWord(l.status).toStdString();
        item["message"] = l.message.toStdString();
        item["action"] =
            l.action.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(l.action.toStdString());
        item["details"] = l.details;
        checks.push_back(std::move(item));
    }
    nlohmann::ordered_json all;
    all["ready"] = exitCodeOf(lines) == 0;
    all["checks"] = std::move(checks);
    return QString::fromStdString(all.dump(2));
}

int exitCodeOf(const std::vector<CheckLine> &lines) {
    for (const CheckLine &l : lines)
        if (l.status == Status::problem) return 1;
    return 0;
}

std::optional<int> runFromCommandLine(int &argc, char **argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (!args.contains(QStringLiteral("--check"))) return std::nullopt;
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool json = false;
    for (const QString &a : args) {
        if (a == QStringLiteral("--json")) {
            json = true;
        } else if (a != QStringLiteral("--check")) {
            err << QStringLiteral("veltra-exam: unknown argument ") << a << Qt::endl << kUsage << Qt::endl;
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    // What the client's own code would log repeats the lines the check prints.
    QLoggingCategory::setFilterRules(QStringLiteral("veltra.*.warning=false"));
    auto &environment = platform::EnvStore::instance();
    const QString path = environmentFilePath();
    try {
        environment.load(path);
    } catch (const std::exception &e) {
        err << QStringLiteral("veltra-exam: cannot read the settings: ") << QString::fromUtf8(e.what()) << Qt::endl;
        return 2;
    }
    QStringList problems;
    for (const auto &problem : environment.problems())
        problems << QStringLiteral("line %1: %2").arg(problem.line).arg(problem.reason);
    LocalDatabase::configureDatabaseFactory();
    auto running = runChecks(path, problems);
    const std::vector<CheckLine> lines = platform::waitFor(std::move(running), std::numeric_limits<int>::max());
    out << (json ? asJson(lines) + u'\n' : asText(lines));
    out.flush();
    return exitCodeOf(lines);
}

}  // namespace veltra::readiness
