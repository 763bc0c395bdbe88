// CGuiDecoratedWindow: the firmware's decorated window, the base of every
// top-level window of the device (screens, dialogs, editors, message list,
// progress dialog, start-up screen). It has its own frame drawing and client
// rule, and it is shielded from the toolkit's keyboard close: the owners of
// these windows keep them for the whole run, so Ctrl+F4 must not delete one.
// Message 6 still closes it (the start-up screen ends that way).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui-toolkit/GuiDecoratedWindow.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"

class CGuiDecoratedWindow : public GuiDecoratedWindow {
public:
    explicit CGuiDecoratedWindow(uint16_t style);
    ~CGuiDecoratedWindow() override;

    int32_t Message(GuiMessage* msg) override;
    void InitClient() override;
    using GuiWindow::DrawFrame;
    void DrawFrame(bool fill) override;

    // Pixels the frame kind (the low five bits of a style) takes on every side.
    static int FrameInset(uint16_t style);

protected:
    // The full area (x, y) to (x + width - 1, y + height - 1) and the client
    // area that the frame leaves; a derived window's first step.
    void PlaceAt(int x, int y, int width, int height);
    // Copies a window's name, at most 30 characters; null leaves it empty.
    static void CopyName(char (&out)[31], const char* name);
};

// Drops what is queued for a window that is being destroyed and what its
// parts sent: nothing queued may reach it after it is gone.
inline void PurgeQueuedMessages(GuiThing* window) {
    if (GuiMessageQueue* queue = GuiThing::MessageQueue()) {
        queue->Purge(window);
        queue->PurgeSource(window);
    }
}

// Takes an owned part out of a window that is being destroyed and deletes it.
// The part is unlinked as an invisible child: the window goes away as a whole
// (also inside the toolkit's own teardown, where the presentation manager is
// already half gone), so nothing is hidden, invalidated or redrawn.
template <class Part>
void DeletePart(GuiThing* window, Part*& part) {
    if (!part) return;
    part->Status = static_cast<uint16_t>(part->Status & ~GuiStatus::Visible);
    if (part->Parent() == window) window->Remove(part, false);
    delete part;
    part = nullptr;
}

// Deletes a list screen's list box after taking its rows (members of the
// window, not of the list) out of it.
template <class List, class Row, std::size_t N>
void DeleteListWithRows(GuiThing* window, List*& list, Row (&rows)[N]) {
    if (list)
        for (Row& row : rows)
            if (row.Parent() == list) list->Remove(&row, false);
    DeletePart(window, list);
}
