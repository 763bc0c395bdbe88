#pragma once
// Process-wide slots through which the firmware reaches services of the
// simulator shell and of the setup parameter model: set while the program
// starts (or by a test), read without a lock from every thread.

class IFrontPanel;
class IGuiTextTable;
class ISetupAccess;

void SetFrontPanel(IFrontPanel* panel);
IFrontPanel* GetFrontPanel();
void SetGuiTextTable(IGuiTextTable* texts);
IGuiTextTable* GetGuiTextTable();
void SetSetupAccess(ISetupAccess* setup);
ISetupAccess* GetSetupAccess();
