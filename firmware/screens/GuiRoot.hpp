// The firmware's knowledge of the running toolkit: the presentation manager
// and the GUI-ready flag, set once by the toolkit's start-up (the port hands
// RegisterGuiRoot its presentation manager) and read by the graphic
// manager's thread without a lock.
#pragma once

class GuiPresentationManager;

void RegisterGuiRoot(GuiPresentationManager* root);
GuiPresentationManager* GetGuiRoot();
bool IsGuiReady();
// Back to "no toolkit" (program end and tests). The toolkit's teardown calls
// it under the GUI lock just before it deletes the presentation manager with
// every window still in it: the end hook runs first, so that windows owned
// by the firmware can leave the tree and are not deleted twice.
void ClearGuiRoot();
// One hook (null: none); set and cleared under the GUI lock.
void SetGuiRootEndHook(void (*hook)(void* context), void* context);
