#include "class_list_fixture.h"

#include "core/database/app_database_schema.h"

namespace veltra::test {

ClassListFixture::ClassListFixture() : db_(std::make_shared<LocalDatabase>()) { test::waitFor(db_->database()); }

void ClassListFixture::exec(const QString &sql, const QVariantList &params) {
    test::waitFor(db_->run([sql, params](platform::sqlite::Connection &c) { c.execute(sql, params); }));
}

void ClassListFixture::addClass(const ClassRow &r) {
    exec(QStringLiteral("INSERT INTO %1 (id, name, code, school_year_id, school_period_id, teacher_employee_id, "
                        "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
             .arg(tables::classList),
         {r.id, r.name, r.code, r.schoolYearId, r.schoolPeriodId, r.teacherEmployeeId, r.deletedAt});
}

void ClassListFixture::enrol(qint64 id, qint64 classListId, qint64 studentId, const QVariant &deletedAt) {
    exec(QStringLiteral("INSERT INTO %1 (id, class_list_id, student_id, deleted_at) VALUES (?, ?, ?, ?)")
             .arg(tables::classListStudents),
         {id, classListId, studentId, deletedAt});
}

void ClassListFixture::addExam(qint64 id, qint64 classListId, const QVariant &deletedAt) {
    exec(QStringLiteral("INSERT INTO %1 (id, classlist_id, term, deleted_at) VALUES (?, ?, ?, ?)").arg(tables::exams),
         {id, classListId, QStringLiteral("Exam %1").arg(id), deletedAt});
}

void ClassListFixture::addSchoolYear(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt) {
    exec(QStringLiteral("INSERT INTO %1 (id, code, name, deleted_at) VALUES (?, ?, ?, ?)").arg(tables::schoolYears),
         {id, code, name, deletedAt});
}

void ClassListFixture::addSchoolPeriod(qint64 id, const QVariant &code, const QVariant &name,
                                       const QVariant &deletedAt) {
    exec(QStringLiteral("INSERT INTO %1 (id, code, name, deleted_at) VALUES (?, ?, ?, ?)").arg(tables::schoolPeriods),
         {id, code, name, deletedAt});
}

ClassListEnrollmentModel enrollmentRow(qint64 id, std::optional<QString> code, std::optional<QString> name,
                                       qint64 examCount) {
    auto columns = std::make_shared<const QStringList>(QStringList{
        QStringLiteral("enrollment_id"), QStringLiteral("student_id"), QStringLiteral("class_list_id"),
        QStringLiteral("class_id"), QStringLiteral("class_name"), QStringLiteral("class_code"),
        QStringLiteral("exam_count")});
    const auto text = [](const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); };
    return ClassListEnrollmentModel::fromJoinedRow(platform::sqlite::Row(
        columns, {QVariant(id), QVariant(qint64(7)), QVariant(id), QVariant(id), text(name), text(code),
                  QVariant(examCount)}));
}

}  // namespace veltra::test
