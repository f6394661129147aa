#pragma once

#include "core/database/local_database.h"
#include "features/class_list/model/class_list_enrollment_model.h"
#include "support/test_support.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace veltra::test {

// Rows for the mirror tables; an unset deleted_at keeps the row live.
struct ClassRow {
    qint64 id;
    QVariant name;
    QVariant code;
    QVariant schoolYearId = {};
    QVariant schoolPeriodId = {};
    QVariant teacherEmployeeId = {};
    QVariant deletedAt = {};
};

// A fresh database in the sandbox with a few helpers to fill it.
class ClassListFixture {
public:
    ClassListFixture();

    std::shared_ptr<LocalDatabase> db() const { return db_; }

    void addClass(const ClassRow &row);
    void enrol(qint64 id, qint64 classListId, qint64 studentId, const QVariant &deletedAt = {});
    void addExam(qint64 id, qint64 classListId, const QVariant &deletedAt = {});
    void addSchoolYear(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt = {});
    void addSchoolPeriod(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt = {});
    void exec(const QString &sql, const QVariantList &params = {});

private:
    SandboxEnvironment sandbox_;
    std::shared_ptr<LocalDatabase> db_;
};

// A model row built by hand, as the query would return it.
ClassListEnrollmentModel enrollmentRow(qint64 id, std::optional<QString> code, std::optional<QString> name,
                                       qint64 examCount);

}  // namespace veltra::test
