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

# Libraries are compiled as unity builds: eight sources to a translation unit,
# so that a batch pays once what each source pays alone, above all loading the
# precompiled header (160-190 MB; about 4 s of CPU even for an empty source,
# half of it system time). Measured as user+sys CPU on the common library, a
# batch of eight took 34 s, the same sources compiled alone 108-114 s.
# A source whose file-local names clash with a neighbour's stays out of the
# batches (SKIP_UNITY_BUILD_INCLUSION). VX_UNITY_BUILD=OFF compiles every source
# alone, for a tree where one file is edited and rebuilt again and again.
option(VX_UNITY_BUILD "Compile the libraries' sources in batches (unity build)" ON)
function(vx_unity_build target)
    if(VX_UNITY_BUILD)
        # VX_UNITY_ID names each source uniquely inside a batch, for a macro
        # whose file-local names cannot simply be renamed.
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8
            UNITY_BUILD_UNIQUE_ID VX_UNITY_ID)
    endif()
endfunction()
