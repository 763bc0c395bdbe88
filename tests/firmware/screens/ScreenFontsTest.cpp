// The six device fonts over the generated data: pages, heights, metrics the
// screens pin, and that every text the system shows or a key inserts has a
// glyph in the font that draws it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiGolden.hpp"
#include "gui-toolkit/GuiSceneThing.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"

namespace {

// Width of a character in a font chain; 0 when no page holds it.
int GlyphWidth(const GuiFontPage* font, char16_t c) {
    for (const GuiFontPage* page = font; page; page = page->Next)
        if (c >= page->FirstChar && c <= page->LastChar)
            return page->Offsets[c - page->FirstChar + 1] - page->Offsets[c - page->FirstChar];
    return 0;
}

// The characters of a text that have no glyph, for the failure message.
// Line breaks of multi-line texts are no characters to draw.
std::u16string Missing(const GuiFontPage* font, std::u16string_view text) {
    std::u16string missing;
    for (char16_t c : text)
        if (c >= 0x20 && GlyphWidth(font, c) == 0 && missing.find(c) == std::u16string::npos) missing += c;
    return missing;
}

std::string Hex(std::u16string_view text) {
    std::string out;
    char buffer[8];
    for (char16_t c : text) {
        std::snprintf(buffer, sizeof buffer, "U+%04X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

#define EXPECT_GLYPHS(font, text) \
    EXPECT_EQ(Missing(&(font), (text)), u"") << #font << " lacks " << Hex(Missing(&(font), (text)))

struct FontCase {
    const char* name;
    const GuiFontPage* font;
    int height;
    std::vector<std::pair<unsigned, unsigned>> pages;
};

const std::vector<FontCase>& Fonts() {
    static const std::vector<FontCase> fonts = {
        {"FontText16", &FontText16, 16, {{0x20, 0xFF}, {0x105, 0x17E}, {0x410, 0x451}, {0x20AC, 0x20AC}}},
        {"FontText24", &FontText24, 24, {{0x20, 0xFF}, {0x105, 0x17E}, {0x410, 0x451}, {0x20AC, 0x20AC}}},
        {"FontText26",
         &FontText26,
         26,
         {{0x20, 0xFF},
          {0x105, 0x17E},
          {0x410, 0x451},
          {0x2015, 0x2026},
          {0x20AC, 0x20AC},
          {0x2116, 0x2116},
          {0x2190, 0x21E5},
          {0x2264, 0x2265},
          {0x25BA, 0x25BA},
          {0x2713, 0x2717},
          {0x65E5, 0x65E5},
          {0x672C, 0x672C},
          {0x8A9E, 0x8A9E},
          {0xE000, 0xE003},
          {0xE101, 0xE101}}},
        {"FontSymbol26",
         &FontSymbol26,
         26,
         {{0x20, 0x7F},
          {0x2B8, 0x2E3},
          {0x3C0, 0x3C0},
          {0x2015, 0x2015},
          {0x2190, 0x21E5},
          {0x221A, 0x221A},
          {0x25BA, 0x25BA},
          {0x2713, 0x2717},
          {0xE000, 0xE00F},
          {0xE100, 0xE118}}},
        {"FontText38", &FontText38, 38, {{0x20, 0xFF}, {0x105, 0x17E}, {0x410, 0x451}, {0x20AC, 0x20AC}}},
        {"FontDigits78", &FontDigits78, 78, {{0x20, 0xFF}, {0x105, 0x17E}, {0x410, 0x451}}},
    };
    return fonts;
}

TEST(ScreenFonts, EachChainHasExactlyItsPagesAndHeightAndEveryCharacterAWidth) {
    for (const FontCase& c : Fonts()) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<unsigned, unsigned>> pages;
        for (const GuiFontPage* page = c.font; page; page = page->Next) {
            pages.emplace_back(page->FirstChar, page->LastChar);
            EXPECT_EQ(page->Height, c.height);
            EXPECT_EQ(page->Ascent, c.height);
            EXPECT_EQ(page->Descent, 0);
            EXPECT_EQ(page->Type, 1);
            for (unsigned ch = page->FirstChar; ch <= page->LastChar; ++ch)
                EXPECT_GT(GlyphWidth(c.font, static_cast<char16_t>(ch)), 0) << std::hex << ch;
        }
        EXPECT_EQ(pages, c.pages);
    }
}

TEST(ScreenFonts, DigitWidthsThatTheValueBoxesPin) {
    GuiToolkit tk;
    GuiThing probe(GuiArea(0, 0, 10, 10), 0, 0);
    EXPECT_EQ(probe.TextWidth(u"0000", &FontDigits78), 148);
    EXPECT_EQ(probe.TextWidth(u"0000", &FontText24), 44);
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        EXPECT_EQ(GlyphWidth(&FontDigits78, d), 37);
        EXPECT_EQ(GlyphWidth(&FontText24, d), 11);
    }
}

TEST(ScreenFonts, PrivateUseSymbols) {
    const char16_t symbols[] = {0xE000, 0xE001, 0xE002, 0xE003, 0xE004, 0xE005, 0xE009, 0xE101, 0xE102,
                                0xE103, 0xE104, 0xE105, 0xE106, 0xE107, 0xE108, 0xE109, 0xE10A, 0xE10B,
                                0xE10C, 0xE10D, 0xE10E, 0xE10F, 0xE110, 0xE112, 0xE113, 0xE114, 0xE115};
    for (char16_t c : symbols) EXPECT_GT(GlyphWidth(&FontSymbol26, c), 0) << std::hex << int(c);
    EXPECT_GLYPHS(FontText26, u"\uE000\uE001\uE002\uE003\uE101");
}

TEST(ScreenFonts, EveryGuiTextHasItsGlyphsInTheTextFont) {
    // German and English; the other languages as the table has them so far.
    for (uint8_t language = 0; language < vt::params::kLanguageCount; ++language)
        for (uint16_t id = 0; id < vt::params::kGuiTextCount; ++id) {
            SCOPED_TRACE(testing::Message() << "language " << int(language) << " text " << id);
            EXPECT_GLYPHS(FontText26, vt::params::GuiText(language, id));
        }
}

TEST(ScreenFonts, LabelsAndTitlesThatTheScreensWriteThemselves) {
    // Soft-key labels that are no GUI text.
    EXPECT_GLYPHS(FontText26, u"Esc del + - \u2190 \u2192 \u2191 \u2193 \u21E5 \u2190\u2015");
    // The log titles in the five languages.
    for (const char16_t* title :
         {u"Boot log", u"Startprotokoll", u"Záznam startů", u"Protokół startowy", u"Стартовый протокол", u"Error log",
          u"Fehlerprotokoll", u"Záznam chyb", u"Protokół błędu", u"Протокол ошибок"})
        EXPECT_GLYPHS(FontText26, title);
    // Menu marks.
    EXPECT_GLYPHS(FontText26, u"► ►►► ✓ Accept ✗ Cancel");
}

TEST(ScreenFonts, WhatTheKeyPadsInsertAndShow) {
    // Every character a key pad or character page inserts must have a width
    // in the edit field's font, or the field refuses it.
    EXPECT_GLYPHS(FontText26, u" 1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_GLYPHS(FontText26, u"=+-*/²³¼½¾()[]<>{}");
    EXPECT_GLYPHS(FontText26, u".,:?!°'\"`/\\^~_%µ&§@#€$£¥");
    EXPECT_GLYPHS(FontText26, u"äöüÄÖÜßáàâéèêíìîóòôúùûñ´`");
    EXPECT_GLYPHS(FontText26, u"W()/-,.");
    // The formula keys insert ASCII names and operators.
    for (char16_t c = 0x20; c < 0x7F; ++c) EXPECT_GT(GlyphWidth(&FontText26, c), 0);
    // Text editor key labels in the text font.
    for (const char16_t* label : {u"A‥", u"a‥", u"12‥", u"@‥", u"ä‥", u"←", u"→", u"←―", u"del", u"C"})
        EXPECT_GLYPHS(FontText26, label);
    // Editor buttons and numeric and formula key pads in the button font.
    for (const char16_t* label : {u"OK", u"Esc", u"\uE004", u"eˣ", u"xʸ", u"π", u"√", u"|x|", u"←", u"←―", u"↲"})
        EXPECT_GLYPHS(FontSymbol26, label);
}

TEST(ScreenFonts, ValueFontsHoldLatinExtendedAAndCyrillic) {
    for (const GuiFontPage* font : {&FontText16, &FontText24, &FontText38, &FontDigits78}) {
        for (char16_t c = 0x105; c <= 0x17E; ++c) EXPECT_GT(GlyphWidth(font, c), 0);
        for (char16_t c = 0x410; c <= 0x451; ++c) EXPECT_GT(GlyphWidth(font, c), 0);
    }
}

// A white top-level canvas whose drawing is the paint function.
SceneThing* AddCanvas(GuiToolkit& tk, std::function<void(SceneThing&)> paint) {
    auto* canvas = new SceneThing(GuiArea(0, 0, 799, 479), 1, GuiFrame::Flat, std::move(paint));
    canvas->Colors[0] = 15;
    canvas->AddStatus(GuiStatus::WindowLayer);
    tk.pm->Add(canvas, false);
    tk.PaintAll();
    return canvas;
}

TEST(ScreenFonts, ACharacterOutsideEveryPageDrawsNothing) {
    GuiToolkit tk;
    AddCanvas(tk, [](SceneThing& t) {
        t.DrawText(GuiPos(10, 10), u"\u4E00\u0600", GuiColorSet(0, 15, 0), &FontText26);
        EXPECT_EQ(t.TextWidth(u"\u4E00", &FontText26), 0);
    });
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_EQ(tk.Pixel(x, y), 15) << x << "," << y;
}

void DrawGlyphSheet(SceneThing& canvas) {
    const GuiColorSet ink(0, 15, 0);
    // Every symbol of the symbol font, 28 to a row.
    int x = 4, y = 2;
    for (const GuiFontPage* page = &FontSymbol26; page; page = page->Next) {
        if (page->FirstChar < 0x100) continue;
        for (unsigned c = page->FirstChar; c <= page->LastChar; ++c) {
            const char16_t text[2] = {static_cast<char16_t>(c), 0};
            canvas.DrawText(GuiPos(x, y), text, ink, &FontSymbol26);
            x += 28;
            if (x > 770) {
                x = 4;
                y += 27;
            }
        }
    }
    y += 30;
    const struct {
        const GuiFontPage* font;
        const char16_t* text;
    } lines[] = {
        {&FontText16, u"Kanal 1 Temperatur 23,5 °C Žluťoučký kůň Łódź Привет €"},
        {&FontText24, u"0123456789 Druck mbar Příliš Zażółć Ель €"},
        {&FontText26, u"Hauptmenü Main menu Záznam startů Protokół błędu Стартовый протокол"},
        {&FontText26, u"€ ← → ↑ ↓ ⇥ ←― ► ✓ ✗ № ≤ ≥ 日本語 \uE000\uE001\uE002\uE003\uE101"},
        {&FontText38, u"12.345 bar Čas Żółw Дата €"},
        {&FontDigits78, u"-0123.45 ЧŁ"},
    };
    for (const auto& line : lines) {
        canvas.DrawText(GuiPos(4, y), line.text, ink, line.font);
        y += line.font->Height + 2;
    }
}

TEST(ScreenFonts, GlyphSheetEqualsTheGoldenImage) {
    GuiToolkit tk;
    AddCanvas(tk, DrawGlyphSheet);
    ExpectScreenGolden(tk, "screen_fonts.bmp");
}

}  // namespace
