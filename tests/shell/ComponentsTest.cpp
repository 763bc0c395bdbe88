/*
 * Checks the shell's visual components without a real screen: the number field, the lamp, scaling,
 * saved form placement, the segment digit and the colour LCD. The components are plain objects
 * that a test sets up and then asks for values, shapes or a picture. Placement goes through a
 * registry file in a temporary folder. Pictures are checked by single pixels, by counting colours
 * and against golden images. The shared rule table is found through the environment variable
 * VT_SOURCE_DIR, so the test that reads it fails when the variable is not set.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/LcdColorDisplay.hpp"
#include "shell/Led.hpp"
#include "shell/NumBargraph.hpp"
#include "shell/Settings.hpp"
#include "shell/SpinEdit.hpp"

namespace fs = std::filesystem;
using shell::TExtSpinEdit;

TEST(SpinEdit, PortFieldRules) {
    // The arguments are minimum, maximum, starting value and greatest text length. Tests below add
    // the step as a fifth.
    TExtSpinEdit port(1000, 9999, 8000, 4);
    port.DoEnter();
    port.Clear();
    // The fifth digit is still accepted by Type, although the text is then cut back to four
    // characters.
    for (char c : std::string("65535")) EXPECT_TRUE(port.Type(c));
    EXPECT_EQ(port.Text(), "6553") << "cut to four characters";
    EXPECT_FALSE(port.Type('a')) << "a letter is refused";
    EXPECT_EQ(port.Text(), "6553");
    port.Clear();
    // DoEnter notes the value at entry and Exit goes back to it when the text is empty. A number
    // outside the range, like 500 below, is moved to the nearest limit instead.
    port.Exit();
    EXPECT_EQ(port.GetValue(), 8000) << "an empty field gets back its value on entry";
    port.DoEnter();
    port.Clear();
    for (char c : std::string("500")) port.Type(c);
    port.Exit();
    EXPECT_EQ(port.Text(), "1000");
    port.SetValue(9999);
    port.UpClick();
    EXPECT_EQ(port.GetValue(), 9999);
}

TEST(SpinEdit, ValueRules) {
    TExtSpinEdit free(0, 0, 0);
    // With equal limits nothing is clamped, so a value far outside 0 to 0 stays.
    free.SetValue(-123456);
    EXPECT_EQ(free.GetValue(), -123456) << "no range when min equals max";
    TExtSpinEdit field(50, 10000, 250, 0, 50);
    field.Clear();
    for (char c : std::string("12x")) field.Type(c);
    EXPECT_EQ(field.Text(), "12") << "x refused";
    struct Case {
        char key;
        bool valid;
    } keys[] = {{'+', true},  {'-', true},   {'7', true},  {'.', true},
                {'\b', true}, {'\r', false}, {'a', false}, {' ', false}};
    // Signs and the point are valid keys, so text that is not a number can still be typed.
    // Backspace has to pass, or nothing could be deleted.
    for (auto k : keys) EXPECT_EQ(field.IsValidChar(k.key), k.valid) << int(k.key);
    field.editorEnabled = false;
    EXPECT_FALSE(field.IsValidChar('5'));
    EXPECT_FALSE(field.IsValidChar('\b'));
    field.SetValue(250);
    // Turning the editor off blocks the keys alone. The buttons still work: 250 less the step of
    // 50 gives 200.
    field.DownClick();
    EXPECT_EQ(field.GetValue(), 200);
}

TEST(SpinEdit, NonNumberTextReadsAsMinimum) {
    TExtSpinEdit field(1000, 9999, 8000, 4);
    field.Clear();
    field.Type('1');
    field.Type('2');
    // Each key is valid by itself, but "12-" is no number, and reading it gives the minimum rather
    // than an error.
    field.Type('-');
    EXPECT_EQ(field.GetValue(), 1000);
}

// The rule's table, which the page's copy of the rule runs too.
TEST(SpinEdit, TheSharedRuleTable) {
    const char* source = std::getenv("VT_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(fs::path(source) / "tests/shell/spinedit-cases.tsv");
    ASSERT_TRUE(in) << "no rule table";
    // Turns \xNN into one byte, so that a cell can hold a backspace or another control character
    // without breaking the table.
    auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Both digits must be there before they are read. For "\x08" at position 0 the last
            // digit is at 3, just inside the size of 4. The loop's own increment then completes
            // the skip of four characters.
            if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
                i += 3;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cell;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cell.push_back(line.substr(from, tab - from));
        // The last cell has no tab after it and is added here. Empty cells are kept, so the count
        // of eight stays right when a text or result is empty.
        cell.push_back(line.substr(from));
        ASSERT_EQ(cell.size(), 8u) << line;
        // The first four cells are minimum, maximum, text length and step. Then come the
        // operation, the typed text, its argument and the expected result.
        TExtSpinEdit field(std::stoi(cell[0]), std::stoi(cell[1]), 0, std::stoi(cell[2]), std::stoi(cell[3]));
        const std::string& op = cell[4];
        const std::string text = decode(cell[5]);
        auto typeText = [&] {
            // Clears first, because a new field already holds the text of its starting value.
            field.Clear();
            for (char c : text) field.Type(c);
        };
        if (op == "value") {
            typeText();
            EXPECT_EQ(std::to_string(field.GetValue()), cell[7]) << line;
        } else if (op == "char") {
            ASSERT_EQ(text.size(), 1u) << line;
            EXPECT_EQ(field.IsValidChar(text[0]) ? "1" : "0", cell[7]) << line;
        } else if (op == "exit") {
            // The value must be set before DoEnter, since that is the value an empty field returns
            // to.
            field.SetValue(std::stoi(cell[6]));
            field.DoEnter();
            typeText();
            field.Exit();
            EXPECT_EQ(field.Text(), cell[7]) << line;
        } else if (op == "step") {
            typeText();
            if (cell[6] == "up")
                field.UpClick();
            else
                field.DownClick();
            EXPECT_EQ(field.Text(), cell[7]) << line;
        } else {
            // Fails the test but goes on, so one run reports all rows with an unknown operation.
            ADD_FAILURE() << "unknown operation: " << line;
        }
        ++rows;
    }
    // Without this a table with nothing but comments would pass.
    EXPECT_GT(rows, 0);
}

TEST(Led, Pictures) {
    using shell::TLed;
    using shell::TLedEinAusTyp;
    using shell::TLedFarbeTyp;
    EXPECT_EQ(shell::LedPicture(TLed{}), "LED2_ROT_DUNKEL") << "a new lamp is red and dark";
    // A dark lamp of colour Weiss has a grey picture, so the name cannot simply be built from the
    // colour.
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Weiss, TLedEinAusTyp::Aus}), "LED2_GRAU_DUNKEL");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Weiss, TLedEinAusTyp::Ein}), "LED2_WEISS");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Gelb, TLedEinAusTyp::Ein}), "LED2_GELB");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Cyan, TLedEinAusTyp::Ein, false}), "LED2_DISABLED");
    // Visibility wins over the disabled state, and both win over colour and light: this lamp is
    // lit and disabled, yet gets the invisible picture.
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Cyan, TLedEinAusTyp::Ein, false, false}), "LED2_NOTVISIBLE");
}

TEST(ScaleValue, AtBothScales) {
    struct Case {
        int value, at08, at10;
    } cases[] = {{6, 5, 6},    {37, 30, 37}, {150, 120, 150}, {8, 6, 8},
                 {19, 15, 19}, {10, 8, 10},  {-6, -5, -6},    {0, 0, 0}};
    // 96 dpi scales by 0.8 and 120 dpi by 1. Results are rounded to the nearest whole number and
    // not cut: 37 x 0.8 = 29.6 gives 30, and -6 x 0.8 = -4.8 gives -5.
    for (auto c : cases) {
        EXPECT_EQ(shell::ScaleValue(c.value, shell::DpiScaleFor(96)), c.at08) << c.value;
        EXPECT_EQ(shell::ScaleValue(c.value, shell::DpiScaleFor(120)), c.at10) << c.value;
    }
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("vt-placement-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the whole file, or an empty string when there is none.
    std::string Registry() {
        std::ifstream in(dir / shell::kRegistryFileName);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path dir;
    shell::VirtualScreen screen;
};

TEST_F(PlacementTest, SaveRules) {
    shell::Settings settings(dir);
    // The numbers are top, left, height and width. None of them is written for a maximised form,
    // only the state.
    shell::FormPlacement maximised{shell::WindowState::Maximized, 5, 6, 7, 8};
    settings.SaveFormPlacement(&maximised, "dlg_Options");
    EXPECT_EQ(Registry(), "[dlg_Options\\Form]\nState=2\n");
    shell::FormPlacement minimised{shell::WindowState::Minimized, 5, 6, 7, 8};
    settings.SaveFormPlacement(&minimised, "dlg_Main");
    // A null form is accepted and writes nothing, so the file still has just the first section.
    settings.SaveFormPlacement(nullptr, "dlg_Main");
    EXPECT_EQ(Registry(), "[dlg_Options\\Form]\nState=2\n") << "a minimised form writes nothing";
}

TEST_F(PlacementTest, LoadRules) {
    struct Case {
        const char* stored;
        // The position is taken whole or not at all. With Top=100 and Left=-5 the good top is
        // dropped as well, and the form stays at 10, 10. Left=1920 and Top=1080 already count as
        // outside the screen.
        int top, left, height, width;
    } cases[] = {
        {"Top=100\nLeft=200\nHeight=50\nWidth=60", 100, 200, 779, 910},  // a dialog border keeps its size
        {"Top=100\nLeft=-5", 10, 10, 779, 910},
        {"Top=100\nLeft=1920", 10, 10, 779, 910},
        {"Top=1080\nLeft=5", 10, 10, 779, 910},
        {"Top=1\nLeft=1\nWidth=0", 10, 10, 779, 910},
        {"State=2\nTop=1\nLeft=1", 10, 10, 779, 910},
    };
    for (auto c : cases) {
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before Settings reads it. Opening it also empties the file from the case before.
        std::ofstream(dir / shell::kRegistryFileName) << "[dlg_Main\\Form]\n" << c.stored << "\n";
        shell::Settings settings(dir);
        shell::FormPlacement form{shell::WindowState::Normal, 10, 10, 779, 910};
        settings.LoadFormPlacement(&form, "dlg_Main", screen);
        EXPECT_EQ(form.top, c.top) << c.stored;
        EXPECT_EQ(form.left, c.left) << c.stored;
        EXPECT_EQ(form.height, c.height) << c.stored;
        EXPECT_EQ(form.width, c.width) << c.stored;
    }
    std::ofstream(dir / shell::kRegistryFileName) << "[dlg_TestFkts\\Form]\nTop=20\nLeft=30\nHeight=500\nWidth=700\n";
    shell::Settings settings(dir);
    // The last argument marks a form with a sizeable border, which also takes the stored height
    // and width.
    shell::FormPlacement sizeable{shell::WindowState::Normal, 0, 0, 658, 951, true};
    settings.LoadFormPlacement(&sizeable, "dlg_TestFkts", screen);
    EXPECT_EQ(sizeable.height, 500);
    EXPECT_EQ(sizeable.width, 700);
}

// --- the segment display and the colour LCD -------------------------------------------

namespace {

using shell::Rgb;
using shell::TDigitTyp;
using shell::TNumBargraph;
using shell::TPoint;

constexpr Rgb kRed{255, 0, 0}, kMaroon{128, 0, 0}, kBlack{0, 0, 0};

// The picture against its golden image (VT_UPDATE_GOLDEN=1 writes it anew).
void ExpectGolden(const shell::RgbImage& image, const std::string& name) {
    const fs::path path = fs::path(VT_GOLDEN_DIR) / (name + ".ppm");
    const std::string actual = image.Ppm();
    // Any value of the variable counts, even an empty one. The picture is then written and not
    // compared, so such a run proves nothing about it.
    if (std::getenv("VT_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden image " << path;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sizes must match first, because std::mismatch with three iterators reads as many bytes
    // of the second range as the first has.
    ASSERT_EQ(expected.size(), actual.size()) << name;
    const auto at = std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_TRUE(at.first == expected.end()) << name << ": first difference at byte " << (at.first - expected.begin());
}

std::size_t Count(const shell::RgbImage& image, Rgb colour) {
    std::size_t n = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) n += image.Pixel(x, y) == colour;
    return n;
}

std::vector<TPoint> Points(const shell::TSegmentPos& segment) {
    // n is the index of the last point and not their number, hence the 1 added.
    return {segment.p.begin(), segment.p.begin() + segment.n + 1};
}

}  // namespace

TEST(NumBargraph, ConstructionSizesAndSegmentFourOfEachLayout) {
    TNumBargraph digit;
    EXPECT_EQ(digit.Width(), 60);
    EXPECT_EQ(digit.Height(), 70);
    EXPECT_EQ(digit.Left(), 10);
    EXPECT_EQ(digit.Top(), 10);
    EXPECT_EQ(digit.Picture().Width(), 60);
    EXPECT_EQ(digit.Picture().Height(), 70);
    // Default sizes: S 6, P 2, H 50, Q 2 (h 3, hH 25).
    struct Case {
        TDigitTyp layout;
        std::vector<TPoint> points;
        int y0;  // the top bar's outer tips
    } cases[] = {
        {TDigitTyp::nld_Links, {{0, 2}, {5, 7}, {5, 20}, {1, 24}, {0, 23}}, 0},
        {TDigitTyp::nld_Mitte, {{3, 5}, {5, 7}, {5, 20}, {2, 23}, {0, 21}, {0, 7}}, 3},
        {TDigitTyp::nld_Versetzt, {{2, 4}, {5, 7}, {5, 20}, {2, 23}, {0, 21}, {0, 6}}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Points(TNumBargraph::Segment4(c.layout, 6, 2, 50, 2)), c.points) << static_cast<int>(c.layout);
        // Without a slant the shapes are only moved by the margins (2, 5).
        TNumBargraph upright;
        upright.SetItalicOffset(0);
        upright.SetDigitTyp(c.layout);
        std::vector<TPoint> moved = c.points;
        // The expected points are relative to the cell, so the margins are added before comparing
        // them with the placed segment.
        for (TPoint& p : moved) p = {p.x + 2, p.y + 5};
        EXPECT_EQ(Points(upright.Segment(4)), moved) << static_cast<int>(c.layout);
        EXPECT_EQ(upright.Segment(5).p[0].y - 5, c.y0);
        EXPECT_EQ(upright.Segment(5).p[3].y - 5, c.y0);
        EXPECT_EQ(upright.Width(), 60) << "D + S = 11 sets the width without a slant";
    }
    // The slant moves the top by I and the bottom by nothing.
    EXPECT_EQ(digit.Segment(4).p[0], (TPoint{2 + 9 + 2, 4 + 5})) << "10 x 46 / 50 = 9.2";
    EXPECT_EQ(digit.Segment(2).p[4].x, TNumBargraph().Segment(2).p[4].x);
    // The width is 49 plus the larger of D + S = 11 and I. The default slant of 10 stays below 11
    // and gives 60, while 20 gives 69.
    digit.SetItalicOffset(20);
    EXPECT_EQ(digit.Width(), 69) << "with D + S below I the width grows with I";
    // The inner bars: the top bar moved down by (k + 1) x 4.888.
    TNumBargraph bars;
    bars.SetItalicOffset(0);
    // Bar k is segment 6 + k, and the fraction is dropped: k = 0 moves by 4.888, so 4, and k = 7
    // by 8 x 4.888 = 39.1, so 39.
    EXPECT_EQ(bars.Segment(6).p[0].y, 5 + 2 + 4);
    EXPECT_EQ(bars.Segment(13).p[0].y, 5 + 2 + 39);
    // The dots beside the cell: the decimal point at the bottom, the two dots by bars 5 and 2.
    EXPECT_EQ(bars.Segment(14).p[0], (TPoint{2 + 40, 5 + 44}));
    // A dot is held as two opposite corners, 6 apart as S is, while the other segments list their
    // outline.
    EXPECT_EQ(bars.Segment(14).p[1], (TPoint{2 + 46, 5 + 50}));
    EXPECT_EQ(bars.Segment(15).p[0].y, bars.Segment(11).p[0].y);
    EXPECT_EQ(bars.Segment(16).p[0].y, bars.Segment(8).p[0].y);
}

TEST(NumBargraph, TheCutCountsOnlyInTheOffsetLayout) {
    TNumBargraph digit;
    digit.SetDigitTyp(TDigitTyp::nld_Links);
    const std::string before = digit.Picture().Ppm();
    const auto segment0 = Points(digit.Segment(0));
    // The cut is stored although this layout ignores it, and it takes effect when the layout
    // changes below.
    digit.SetSegmentCut(4);
    EXPECT_EQ(digit.SegmentCut(), 4);
    EXPECT_EQ(digit.Picture().Ppm(), before);
    EXPECT_EQ(Points(digit.Segment(0)), segment0);
    digit.SetDigitTyp(TDigitTyp::nld_Versetzt);
    // A new digit already has the offset layout, so setting the cut is enough for the comparison.
    TNumBargraph expected;
    expected.SetSegmentCut(4);
    EXPECT_EQ(Points(digit.Segment(4)), Points(expected.Segment(4)));
    EXPECT_EQ(digit.Picture().Ppm(), expected.Picture().Ppm());
    EXPECT_NE(Points(expected.Segment(4)), Points(TNumBargraph().Segment(4)));
    EXPECT_EQ(digit.SetFText("8.8"), 1);
    EXPECT_EQ(digit.SetText("1"), 1);
    EXPECT_EQ(digit.SetValue(1.5), 1);
    EXPECT_EQ(digit.Picture().Ppm(), expected.Picture().Ppm()) << "text and value draw nothing";
}

TEST(NumBargraph, TheMaskLightsItsSegments) {
    TNumBargraph digit;
    EXPECT_EQ(Count(digit.Picture(), kRed), 0u) << "mask 0: every segment maroon";
    EXPECT_GT(Count(digit.Picture(), kMaroon), 0u);
    EXPECT_EQ(digit.SetSegments(0x1FFFF), 1);
    // Bits 0 to 16 stand for the segments of the same number.
    EXPECT_EQ(Count(digit.Picture(), kMaroon), 0u) << "the low 17 bits light all";
    EXPECT_GT(Count(digit.Picture(), kRed), 0u);
    // The new mask replaces the old one, so everything except the decimal point goes dark again.
    digit.SetSegments(1u << 14);
    const auto& dot = digit.Segment(14);
    std::size_t red = 0;
    for (int y = 0; y < digit.Height(); ++y)
        for (int x = 0; x < digit.Width(); ++x) {
            if (!(digit.Picture().Pixel(x, y) == kRed)) continue;
            ++red;
            // The picture has a frame of 5 pixels round the segment coordinates, hence the offset.
            // The far edges do not belong to the dot.
            EXPECT_TRUE(x >= 5 + dot.p[0].x && x < 5 + dot.p[1].x && y >= 5 + dot.p[0].y && y < 5 + dot.p[1].y)
                << x << "," << y;
        }
    // Without a least count the loop would also pass when no pixel is lit. The dot covers about 6
    // x 6 pixels.
    EXPECT_GT(red, 20u) << "the decimal point alone is lit";
    EXPECT_GT(Count(digit.Picture(), kMaroon), 0u);
    EXPECT_EQ(digit.Picture().Pixel(0, 0), kBlack) << "the frame shows the background";
}

TEST(NumBargraph, GoldenImagesOfTheThreeLayouts) {
    const std::pair<TDigitTyp, const char*> layouts[] = {{TDigitTyp::nld_Links, "numbargraph-links"},
                                                         {TDigitTyp::nld_Mitte, "numbargraph-mitte"},
                                                         {TDigitTyp::nld_Versetzt, "numbargraph-versetzt"}};
    for (const auto& [layout, name] : layouts) {
        TNumBargraph digit;
        digit.SetDigitTyp(layout);
        digit.SetColorBackground({0, 0, 64});
        digit.SetSegments(0b1'0100'1010'0110'1101);  // segments 0, 2, 3, 5, bars 6, 9, 11, the point, dot 16
        ExpectGolden(digit.Picture(), name);
    }
}

TEST(LcdColorDisplay, AFreshControlIsBlackInsideABlackFrame) {
    shell::TLcdColorDisplay lcd;
    // 320 pixels and a frame of 1 on each side. Only the display area grows with the pixel size:
    // 320 x 2 + 2 = 642 and 240 x 3 + 2 = 722.
    EXPECT_EQ(lcd.Width(), 322);
    EXPECT_EQ(lcd.Height(), 242);
    EXPECT_FALSE(lcd.Active());
    EXPECT_EQ(lcd.UpdateRate(), -1);
    EXPECT_EQ(lcd.DisplayRAM().size(), 320u * 240u);
    EXPECT_EQ(Count(lcd.Picture(), kBlack), 322u * 242u);
    lcd.SetPixelWidth(2);
    lcd.SetPixelHeight(3);
    EXPECT_EQ(lcd.Width(), 642);
    EXPECT_EQ(lcd.Height(), 722);
    EXPECT_EQ(lcd.SetRGB(0x00C08040), (shell::TBgr{0xC0, 0x80, 0x40}));
}

TEST(LcdColorDisplay, TheColourTableAsTheDisplayShowsIt) {
    shell::TLcdColorDisplay lcd;
    lcd.SetActive(true);
    std::vector<std::uint8_t> ram(256);
    for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i);
    // The 256 values fit in the first row of 320, so column i shows table entry i.
    lcd.SetDisplayRAM(ram.data(), ram.size());
    constexpr std::uint8_t kLevels[3] = {0, 128, 255};
    for (int i = 0; i < 256; ++i) {
        Rgb expected{255, 255, 255};
        // Below 27 the index is read as three digits to base 3, one each for red, green and blue.
        // 14 is 1, 1, 2 and gives 128, 128, 255.
        if (i < 27) expected = {kLevels[i / 9], kLevels[i / 3 % 3], kLevels[i % 3]};
        // Entries 11 and 19 are exchanged against the rule, which would give 128, 0, 255 for 11.
        // Code that computes the whole table fails here.
        if (i == 11) expected = {255, 0, 128};
        if (i == 19) expected = {128, 0, 255};
        if (i == 101) expected = {192, 192, 192};
        EXPECT_EQ(lcd.GetLcdPixel(i, 0), expected) << i;
        EXPECT_EQ(lcd.Picture().Pixel(1 + i, 1), expected) << i;
    }
    EXPECT_EQ(lcd.GetLcdPixel(0, 1), kBlack) << "the rest of the RAM is 0";
}

TEST(LcdColorDisplay, RamSizesAndBlanking) {
    shell::TLcdColorDisplay lcd;
    lcd.SetFrameColor({0, 0, 255});
    lcd.SetActive(true);
    const std::vector<std::uint8_t> more(320 * 240 + 100, 30);
    lcd.SetDisplayRAM(more.data(), more.size());
    EXPECT_EQ(lcd.DisplayRAM().size(), 320u * 240u) << "only DW x DH bytes are copied";
    EXPECT_EQ(lcd.DisplayRAM().back(), 30);
    // With the frame of 1, display pixel 319, 239 lies at 320, 240 in the picture.
    EXPECT_EQ(lcd.Picture().Pixel(320, 240), (Rgb{255, 255, 255})) << "the last display pixel";
    EXPECT_EQ(lcd.Picture().Pixel(321, 241), (Rgb{0, 0, 255})) << "inside the frame";
    EXPECT_EQ(lcd.Picture().Pixel(0, 120), (Rgb{0, 0, 255}));
    lcd.SetActive(false);
    EXPECT_EQ(lcd.Picture().Pixel(160, 120), kBlack) << "inactive: the display area is black";
    EXPECT_EQ(lcd.Picture().Pixel(0, 0), (Rgb{0, 0, 255})) << "the frame stays";
    // Because a size change empties the RAM, data has to be set after the size, as the golden
    // image test below does.
    lcd.SetDisplayWidth(100);
    EXPECT_EQ(lcd.DisplayRAM(), std::vector<std::uint8_t>(100 * 240, 0)) << "a new width clears the RAM";
    EXPECT_EQ(lcd.Width(), 102);
}

TEST(LcdColorDisplay, GoldenImage) {
    shell::TLcdColorDisplay lcd;
    lcd.SetDisplayWidth(9);
    lcd.SetDisplayHeight(4);
    lcd.SetPixelWidth(3);
    lcd.SetPixelHeight(2);
    lcd.SetFrameWidth(2);
    lcd.SetFrameColor({0, 128, 0});
    lcd.SetActive(true);
    std::vector<std::uint8_t> ram(36);
    // Fills the 9 x 4 display with the 27 mixed colours, then white, and the grey of entry 101 in
    // the last pixel.
    for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i == 35 ? 101 : i);
    lcd.SetDisplayRAM(ram.data(), ram.size());
    ExpectGolden(lcd.Picture(), "lcd-colours");
}

#ifndef NDEBUG
// Built only without NDEBUG, since the checks that end the program are expected in debug builds
// alone.
TEST(ComponentsDeathTest, SizesThatGiveNoPictureAreProgrammingErrors) {
    // This style starts the test program anew for each death check instead of only forking it,
    // which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(shell::TLcdColorDisplay().SetDisplayWidth(0), "display size below 1");
    EXPECT_DEATH(shell::TLcdColorDisplay().SetPixelHeight(0), "pixel size below 1");
    EXPECT_DEATH(shell::TLcdColorDisplay().SetFrameWidth(-1), "negative frame");
    // Columns run from 0 to 319, so 320 is the first one outside.
    EXPECT_DEATH((void)shell::TLcdColorDisplay().GetLcdPixel(320, 0), "outside the display");
    EXPECT_DEATH(TNumBargraph().SetDigitHeight(0), "slant needs a digit height");
    TNumBargraph upright;
    // The slant has to go first: with the default slant the next call would end the program, as
    // the check above shows.
    upright.SetItalicOffset(0);
    upright.SetDigitHeight(0);  // no slant, nothing divides by it
    // The 20 left over is the part of the height that does not depend on the digit, as in 70 for
    // the default digit height of 50.
    EXPECT_EQ(upright.Height(), 20);
}
#endif
