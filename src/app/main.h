#pragma once

#include <QCoroTask>
#include <QStringList>

namespace veltra {

// The application's entry point, started by the host with the process's arguments. Completes
// once the root application object is mounted; throws when start-up fails.
QCoro::Task<> main(QStringList args);

// Where the environment file is read from: assets/ beside the executable.
QString environmentFilePath();

}  // namespace veltra
