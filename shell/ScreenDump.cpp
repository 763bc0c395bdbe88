/*
 * Copies the device screen into a BMP image in memory and writes that image to a file afterwards,
 * so the GUI lock is held for the copy and the change number but not for the disk work.
 */
#include "shell/ScreenDump.hpp"

#include <cstdio>

#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"

namespace shell {

bool WriteScreenBmp(const std::filesystem::path& file, std::uint32_t& sequence) {
    std::uint32_t size = 0;
    std::uint8_t* image = nullptr;
    {
        GuiLockGuard hold;
        GuiScreen* screen = GuiThing::Screen();
        if (!screen) return false;
        image = screen->MakeBmpImage(size, GuiArea(0, 0, screen->Width() - 1, screen->Height() - 1));
        sequence = GuiWin32DisplayImage().Sequence();
    }
    if (!image) return false;
    bool written = false;
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        written = std::fwrite(image, 1, size, out) == size;
        // fclose writes out what is still buffered, so it runs after a short fwrite too, and its
        // failure alone makes the result false.
        written = std::fclose(out) == 0 && written;
    }
    delete[] image;
    return written;
}

}  // namespace shell
