#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QString>

#include <memory>

class QTemporaryDir;

namespace VXS {

/**
 * The root of every client process's preview folders, below the common cache
 * folder: "preview-sessions", created owner-only when missing. Empty when the
 * cache folder is unknown, the root cannot be made, or it is no real directory.
 */
TESSARYN_GUI_EXPORT QString previewSessionsDirectory();

/** A directory that is neither a symbolic link nor a junction. */
TESSARYN_GUI_EXPORT bool isRealDirectory(const QString &path);

/** Deletes a folder tree without following links; true when the folder is gone. */
TESSARYN_GUI_EXPORT bool removeDirectorySafely(const QString &path);

/**
 * Deletes the session folders of client processes that are gone: those whose
 * "active.lock" can be taken. Nothing happens while another process holds the
 * root's maintenance lock. Reports nothing.
 */
TESSARYN_GUI_EXPORT void cleanUpPreviewSessions();

/**
 * A new folder for one preview, name + "-XXXXXX" inside this process's session
 * folder, which the first call creates below the preview root and marks alive
 * with its "active.lock". Deleted with its contents when the last holder lets
 * go. Null when anything fails.
 */
TESSARYN_GUI_EXPORT std::shared_ptr<QTemporaryDir> createPreviewDirectory(const QString &name);

} // namespace VXS
