// Workspace members: the member list and invitations.

#include "pavorosharedialog.h"

namespace VXS {

void PavoroShareDialog::fetchWorkspaceMembers()
{
    if (!canRequest()) {
        return;
    }
    cancelRecipientSearch();
    cancelMembersRequest();
}

void PavoroShareDialog::inviteMember()
{
    if (!canRequest() || _busy || !_canAddMembers) {
        return;
    }
}

} // namespace VXS
