#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace veltra {

// The name of the client's lock (platform/single_instance): one per user's data directory, so
// one client works on a user's database at a time.
QString clientInstanceName();

// Why start-up stopped: what() is the technical cause, path() the file or folder it concerns
// (empty when none), and sentence() what a student can read aloud to the school's IT.
class StartupFailure : public std::runtime_error {
public:
    enum class Kind {
        settingsMissing,
        settingsEmpty,
        insecureServerAddress,
        unknownTimeZone,  // SCHOOL_TIME_ZONE names no zone this machine knows
        dataFolder,
        databaseCreate,
        databaseOpen,
        databaseUpgrade,
        window,
        alreadyRunning,  // another process of this user holds the client's lock and does not answer
        other,
    };
    StartupFailure(Kind kind, const std::string &cause, QString path = {})
        : std::runtime_error(cause), kind_(kind), path_(std::move(path)) {}
    Kind kind() const { return kind_; }
    const QString &path() const { return path_; }
    QString cause() const { return QString::fromUtf8(what()); }
    QString sentence() const;

private:
    Kind kind_;
    QString path_;
};

// The application's entry point, started by the host with the process's arguments. Completes
// once the root application object is mounted; throws StartupFailure when start-up fails.
QCoro::Task<> main(QStringList args);

// Where the environment file is read from: assets/ beside the executable.
QString environmentFilePath();

}  // namespace veltra
