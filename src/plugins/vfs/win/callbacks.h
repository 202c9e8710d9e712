#pragma once

#include "plugins/vfs/win/cfapi/cfexecute.h"

namespace VXS {

// The functions the platform calls for requests on placeholders below a
// connected sync root, on threads of its own. The callback context is the
// folder's VfsWinPrivate; all but the rename callback only queue work onto it.

void callbackFetchData(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackCancelFetchData(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackValidateData(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackNotifyDehydrate(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackNotifyDehydrateCompletion(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackFetchPlaceholders(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackCancelFetchPlaceholders(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);
void callbackRename(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);

/** The table a sync root is connected with, ended by CF_CALLBACK_REGISTRATION_END. */
extern const CF_CALLBACK_REGISTRATION cfCallbackTable[9];

} // namespace VXS
