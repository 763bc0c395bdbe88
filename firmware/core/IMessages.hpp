#pragma once
// Interface implemented by CMessages.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IMessages : public virtual RtReactive {
public:
    virtual ~IMessages() { CleanUpRelations(); }

    // Takes every pending message out of the list; with clearStored also out
    // of the persistent block.
    virtual void RemoveAll(bool clearStored) = 0;

    VT_LINKS_IMessages
};
