// The firmware's knowledge of the running toolkit: the presentation manager
// and the GUI-ready flag, set once by the toolkit's start-up (the port hands
// RegisterGuiRoot its presentation manager) and read by the graphic
// manager's thread without a lock.
#pragma once

class GuiPresentationManager;

void RegisterGuiRoot(GuiPresentationManager* root);
GuiPresentationManager* GetGuiRoot();
bool IsGuiReady();
// Back to "no toolkit" (program end and tests).
void ClearGuiRoot();
