#pragma once

#include <QtGlobal>

#include <variant>

namespace veltra {

// The student's class lists are wanted; `studentId` is the students id.
struct ClassListRequested {
    qint64 studentId = 0;
};

using ClassListEvent = std::variant<ClassListRequested>;

}  // namespace veltra
