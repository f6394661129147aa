#pragma once

#include "core/student_facing_error.h"
#include "platform/updates/update_framework.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace veltra {

// An install failure, with a message fit for the student.
class VelopackUpdateException : public StudentFacingError {
public:
    using StudentFacingError::StudentFacingError;
};

// Downloads the newest release with progress, then lets the framework apply it and restart.
// Virtual so that screen tests can put a scripted install in the registry.
class VelopackUpdateService {
public:
    explicit VelopackUpdateService(
        std::shared_ptr<platform::UpdateFramework> framework = platform::UpdateFramework::instance());
    virtual ~VelopackUpdateService() = default;

    // onProgress receives whole percentages 0..100. Returns only when the restart has not ended
    // the process yet; every failure is a VelopackUpdateException.
    virtual QCoro::Task<> downloadAndRestart(std::function<void(int)> onProgress) const;

private:
    static QString friendlyMessage(const QString &errorText);

    std::shared_ptr<platform::UpdateFramework> framework_;
};

}  // namespace veltra
