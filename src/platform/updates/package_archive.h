#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace veltra::platform {

// Runs a program to its end and returns its standard output; throws UpdateError when it cannot
// start, fails or outlasts timeoutMs.
QCoro::Task<QByteArray> runTool(QString program, QStringList args, int timeoutMs);

// Extracts a gzip-compressed tar package into the empty directory `target`. Only regular files
// and directories inside the target are taken: a package that holds a link (symbolic or hard),
// a device, a pipe or a path outside is refused before anything is written. The extracted files
// get the modes an installation gives (directories and programs 0755, other files 0644), not
// those in the archive, and belong to the user who runs the update. Throws UpdateError.
QCoro::Task<> extractPackage(QString package, QString target);

}  // namespace veltra::platform
