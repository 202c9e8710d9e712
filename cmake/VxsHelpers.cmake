# Shared helpers of the build.

# Qt headers nearly every translation unit includes; compiled once per target.
set(VX_PCH_CORE
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
    <QtCore/QList> <QtCore/QHash> <QtCore/QMap> <QtCore/QSet> <QtCore/QVariant>
    <QtCore/QDebug> <QtCore/QLoggingCategory> <QtCore/QDir> <QtCore/QFile>
    <QtCore/QFileInfo> <QtCore/QDateTime> <QtCore/QUrl> <QtCore/QPointer>
    <QtCore/QSharedPointer> <QtCore/QTimer> <QtCore/QMutex>
    <memory> <functional> <optional> <utility>)
set(VX_PCH_GUI ${VX_PCH_CORE} <QtGui/QIcon> <QtGui/QPixmap> <QtGui/QColor>)
set(VX_PCH_WIDGETS ${VX_PCH_GUI} <QtWidgets/QWidget> <QtWidgets/QDialog>
    <QtNetwork/QNetworkReply> <QtNetwork/QNetworkRequest>)

# Collects the sources of a library folder. Windows-only files ("*_win.cpp")
# have a "*_unix.cpp" layer beside them and are never compiled here.
function(vx_collect_sources out)
    set(_all)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE _found CONFIGURE_DEPENDS
            ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.qrc)
        list(APPEND _all ${_found})
    endforeach()
    list(FILTER _all EXCLUDE REGEX "_win\\.cpp$")
    set(${out} ${_all} PARENT_SCOPE)
endfunction()
