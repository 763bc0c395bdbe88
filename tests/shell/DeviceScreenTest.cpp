// The device screen's frames come from the display image only: the palette
// and a full frame first and after every palette change, then the rows that
// changed since what a page has.
#include <gtest/gtest.h>

#include <cstring>

#include "gui-toolkit/win32/GuiScreenFrame.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"
#include "shell/DeviceScreen.hpp"

namespace {

struct Frame {
    std::uint8_t kind = 0;
    std::vector<GuiRowBand> bands;
    std::uint32_t sequence = 0;
};

Frame Read(const std::string& bytes) {
    auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes.at(at)); };
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); };
    Frame frame;
    frame.kind = u8(0);
    if (frame.kind != GuiScreenFrame::ScreenKind) return frame;
    frame.sequence = u16(4) | static_cast<std::uint32_t>(u16(6)) << 16;
    for (std::size_t i = 0; i < u16(2); ++i)
        frame.bands.push_back(
            {u16(GuiScreenFrame::ScreenHeaderBytes + i * 4), u16(GuiScreenFrame::ScreenHeaderBytes + i * 4 + 2)});
    return frame;
}

void Paint(GuiWin32Display& display, int top, int rows, std::uint8_t colour) {
    std::vector<std::uint8_t> pixels(800 * 480, colour);
    std::vector<const std::uint8_t*> lines(480);
    for (int y = 0; y < 480; ++y) lines[y] = pixels.data() + y * 800;
    display.CopyRect(lines.data(), 0, top, 800, rows, 0, top);
}

}  // namespace

TEST(DeviceScreenSource, FramesFollowThePaletteAndTheChangedRows) {
    GuiWin32Display display;
    int calls = 0;
    shell::DeviceScreenSource source(display);
    source.SetChangeListener([&] { ++calls; });
    platform::web::ScreenSource::Sent sent;
    EXPECT_TRUE(source.FramesSince(sent).empty()) << "nothing drawn, no palette: nothing to show";
    EXPECT_FALSE(sent.any);

    const std::uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    display.PaletteChanged(palette, 2);
    Paint(display, 0, 479, 1);
    EXPECT_EQ(calls, 2);
    auto frames = source.FramesSince(sent);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], std::string("\x01\x00\x02\x00\x00\x00\x00\xff\xff\xff", 10));
    EXPECT_EQ(Read(frames[1]).bands, (std::vector<GuiRowBand>{{0, 480}})) << "a full frame";
    EXPECT_LT(frames[1].size(), 8000u) << "an even screen packs small";
    EXPECT_TRUE(source.FramesSince(sent).empty()) << "unchanged";

    Paint(display, 10, 3, 0);
    Paint(display, 16, 1, 0);   // 3 rows apart: merged
    Paint(display, 100, 2, 0);  // far: a band of its own
    frames = source.FramesSince(sent);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Read(frames[0]).bands, (std::vector<GuiRowBand>{{10, 7}, {100, 2}}));
    EXPECT_EQ(Read(frames[0]).sequence, display.Sequence());

    const std::uint64_t before = source.Version();
    display.PaletteChanged(palette, 2);
    EXPECT_GT(source.Version(), before);
    frames = source.FramesSince(sent);
    ASSERT_EQ(frames.size(), 2u) << "a palette change: the palette, then everything again";
    EXPECT_EQ(frames[0][0], '\x01');
    EXPECT_EQ(Read(frames[1]).bands, (std::vector<GuiRowBand>{{0, 480}}));

    source.SetChangeListener(nullptr);
    Paint(display, 0, 1, 1);
    EXPECT_EQ(calls, 6) << "none after the listener went";
}
