# The Qt, QCoro and standard headers that most translation units include (through QCoroTask
# alone: QObject, QEventLoop, QDebug, QCoreApplication), parsed once per program instead of once
# per file. Library headers only: a change to one of ours must not rebuild everything.
# Off by default through ccache (see VELTRA_CLEAN_BUILD_SPEEDUPS).
option(VELTRA_PCH "Precompile the Qt, QCoro, gtest and standard headers" ${VELTRA_CLEAN_BUILD_SPEEDUPS})

set(VELTRA_PCH_APP_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <variant> <vector>
  <QCoreApplication> <QDateTime> <QDebug> <QEventLoop> <QList> <QLoggingCategory> <QMap>
  <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QColor> <QFont> <QIcon> <QPainter>
  <QDialog> <QFrame> <QHBoxLayout> <QLabel> <QPushButton> <QScrollArea> <QVBoxLayout> <QWidget>
  <QFuture> <QtConcurrentRun>
  <QCoroFuture> <QCoroTask>)

set(VELTRA_PCH_TEST_HEADERS ${VELTRA_PCH_APP_HEADERS}
  <QApplication> <QElapsedTimer> <QFile> <QDir> <QTemporaryDir> <QThread> <QTest>
  <gtest/gtest.h>)
