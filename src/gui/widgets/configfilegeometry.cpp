// The widget side of the settings file's geometry members: the sync library
// keeps the stored bytes, this library (which links the widgets) asks the
// widgets for them, so that a process that only syncs loads no widgets.

#include "libsync/configfile.h"

#include "common/asserts.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QWidget>

namespace VXS {

void ConfigFile::saveGeometry(QWidget *w)
{
    VX_ASSERT(!w->objectName().isNull());
    storeGeometryState(w->objectName(), w->saveGeometry());
}

void ConfigFile::restoreGeometry(QWidget *w)
{
    w->restoreGeometry(storedGeometryState(w->objectName()).value_or(QByteArray()));
}

void ConfigFile::saveGeometryHeader(QHeaderView *header)
{
    if (!header) {
        return;
    }
    VX_ASSERT(!header->objectName().isEmpty());
    storeGeometryState(header->objectName(), header->saveState());
}

bool ConfigFile::restoreGeometryHeader(QHeaderView *header)
{
    const std::optional<QByteArray> state = storedGeometryState(header->objectName());
    if (!state) {
        return false;
    }
    header->restoreState(*state);
    return true;
}

} // namespace VXS
