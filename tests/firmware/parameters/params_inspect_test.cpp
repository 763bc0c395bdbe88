// The inspection tool's output against reviewed golden files: the layout of
// every setup parameter (offsets, widths, instances), a parameter record, the
// German menu tree and a GUI text.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Runs the tool through the shell and returns what it prints to standard output. The shell splits
// args at spaces, so "tree UM 2" arrives as three arguments. Standard error isn't captured and the
// exit status is dropped with the pipe, so a tool that can't start shows up here only as an empty
// string.
std::string RunTool(const std::string& args) {
    const char* bin = std::getenv("VT_BINARY_DIR");
    // Without VT_BINARY_DIR the path starts at the working directory, so the test then has to run
    // from the build root.
    std::string command = std::string(bin ? bin : ".") + "/firmware/parameters/vt_paraminspect " + args;
    // unique_ptr skips its deleter for a null pointer, so pclose runs only when popen succeeded,
    // and the loop below checks pipe for the same reason.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    // fgets stores at most 4095 characters plus the terminator; a longer line arrives in several
    // pieces, which the appending joins again without loss.
    std::array<char, 4096> buffer;
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

// Reads a whole reference file by its name under the golden directory. A file that can't be opened
// gives an empty string instead of an error, so callers that must tell the two apart check for
// emptiness.
std::string Golden(const std::string& name) {
    const char* src = std::getenv("VT_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tests/firmware/parameters/golden/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ParamsInspect, OutputsMatchGoldenFiles) {
    // Each pair holds the tool's arguments and the golden file for their output. The number after
    // a module name in a tree command picks the language: 0 goes with the German files, 2 with the
    // English ones.
    const std::pair<const char*, const char*> cases[] = {
        {"layout Setup", "setup-layout.txt"},  {"param Setup GRP_STD", "setup-param-GRP_STD.txt"},
        {"tree Setup 0", "setup-tree-de.txt"}, {"gui 2 8", "gui-2-8.txt"},
        {"layout UM", "um-layout.txt"},        {"layout AM", "am-layout.txt"},
        {"layout MM", "mm-layout.txt"},        {"layout ME", "me-layout.txt"},
        {"layout CL", "cl-layout.txt"},        {"tree UM 0", "um-tree-de.txt"},
        {"tree UM 2", "um-tree-en.txt"},       {"tree AM 0", "am-tree-de.txt"},
        {"tree AM 2", "am-tree-en.txt"},       {"tree MM 0", "mm-tree-de.txt"},
        {"tree MM 2", "mm-tree-en.txt"},       {"tree ME 0", "me-tree-de.txt"},
        {"tree ME 2", "me-tree-en.txt"},       {"tree CL 0", "cl-tree-de.txt"},
        {"tree CL 2", "cl-tree-en.txt"},       {"tree CM 0", "cm-tree-de.txt"},
        {"tree CM 2", "cm-tree-en.txt"},
    };
    for (auto [args, file] : cases) {
        SCOPED_TRACE(args);
        const std::string golden = Golden(file);
        // A missing golden file and a tool that doesn't run both give "", which would compare
        // equal. This stops the test before such a match can count as a pass; the comparison below
        // only records a failure and lets the remaining cases run.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(RunTool(args), golden);
    }
}

// Spot checks whose figures stand in the test itself, so replacing the golden file for "layout
// Setup" doesn't change what is demanded here.
TEST(ParamsInspect, LayoutEndsWithTheSetupTotals) {
    const std::string out = RunTool("layout Setup");
    EXPECT_NE(
        out.find("# parameters 457, text lines 40, separators 4, nodes 58, changed bytes 6551, record 56576 bytes"),
        std::string::npos);
    // The tab-separated columns are name, id, type, instances, offset and width. DIRECTAC is thus
    // a single instance of 8 bytes at the very start of the record.
    EXPECT_NE(out.find("DIRECTAC\t00000\t22\t1\t0\t8\n"), std::string::npos);
    EXPECT_NE(out.find("LANGUAGE\t10000\t8\t1\t34\t2\n"), std::string::npos);
    EXPECT_NE(out.find("SER_MODE\t92000\t8\t1\t56568\t2\n"), std::string::npos);
    // This pattern ends after the instance count, so it pins the 40 instances but leaves the
    // offset and width open.
    EXPECT_NE(out.find("RWTOFFST\t23500\t12\t40\t"), std::string::npos);
}

// Compares the tail of each layout rather than searching for it, so the totals line must be the
// last thing printed, with its newline and nothing after it.
TEST(ParamsInspect, LayoutsOfTheOtherModulesEndWithTheirTotals) {
    const std::pair<const char*, const char*> cases[] = {
        {"UM", "# parameters 36, text lines 0, separators 0, nodes 10, changed bytes 590, record 9160 bytes\n"},
        {"AM", "# parameters 32, text lines 0, separators 15, nodes 53, changed bytes 833, record 6754 bytes\n"},
        {"MM", "# parameters 84, text lines 2, separators 19, nodes 38, changed bytes 96, record 2896 bytes\n"},
        {"ME", "# parameters 5, text lines 0, separators 0, nodes 1, changed bytes 5, record 7 bytes\n"},
        {"CL", "# parameters 2, text lines 0, separators 0, nodes 1, changed bytes 2, record 4 bytes\n"},
        {"CM", "# parameters 0, text lines 0, separators 0, nodes 3, changed bytes 0, record 0 bytes\n"},
    };
    for (auto [module, totals] : cases) {
        const std::string out = RunTool(std::string("layout ") + module);
        // The sizes are unsigned: if the output were shorter than the totals, the subtraction
        // below would wrap round and substr would throw. The assertion ends the test with the
        // module's name instead.
        ASSERT_GE(out.size(), std::string(totals).size()) << module;
        EXPECT_EQ(out.substr(out.size() - std::string(totals).size()), totals) << module;
    }
    // The user table's fields where user management expects them.
    const std::string um = RunTool("layout UM");
    // Offset plus instances times width gives the next free byte: UM_EDT_ID takes 154 + 50 * 18 =
    // 1054, just where UM_EDT_NAME begins, and UM_EDT_PWX takes 4756 + 200 * 22 = 9156, where
    // UM_PRESET begins. A changed width or instance count therefore shifts the fields behind it.
    for (const char* line : {"UM_EDT_ID\t89135\t9\t50\t154\t18\n", "UM_EDT_NAME\t89140\t9\t50\t1054\t42\n",
                             "UM_EDT_PW\t89150\t9\t50\t3254\t22\n", "UM_EDT_EXPR\t89160\t6\t50\t4456\t4\n",
                             "UM_EDT_LOCK\t89165\t8\t50\t4656\t2\n", "UM_EDT_PWX\t89170\t9\t200\t4756\t22\n",
                             "UM_PRESET\t89175\t8\t1\t9156\t2\n"})
        EXPECT_NE(um.find(line), std::string::npos) << line;
}

// Scripted sessions: handlers run as the menus and service writes run them.
TEST(ParamsInspect, ScriptedSessionsMatchGoldenFiles) {
    const char* src = std::getenv("VT_SOURCE_DIR");
    // The scripts lie beside their expected outputs, with the extension .script instead of .txt.
    // The tool needs the full path, while Golden() adds the directory itself.
    const std::string dir = std::string(src ? src : ".") + "/tests/firmware/parameters/golden/";
    for (const char* session : {"service-session", "scan-session", "system-session", "text-session"}) {
        SCOPED_TRACE(session);
        EXPECT_EQ(RunTool("script " + dir + session + ".script"), Golden(std::string(session) + ".txt"));
    }
}

}  // namespace

// The generator on a small module of its own: a sound one passes, and each
// malformed row is refused with its file and line.
class ParamGenTest : public ::testing::Test {
protected:
    // The directory carries the test's name, so different tests of this fixture can run at the
    // same time without sharing files. It should start out empty, because Run() keeps text tables
    // it finds there.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vt-paramgen-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Replaces the file's content. The temporary stream is destroyed at the end of the statement,
    // which flushes and closes the file before a generator run reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // The generator's exit code and what it wrote to standard error.
    std::pair<int, std::string> Run(const std::string& records, const std::string& extra = "", bool sizes = true) {
        Write("r.tsv",
              "#module\tkind\tname\tparent\tinstances\tid\ttype\tmask\tvalue_kind\taccess\tlevel\tlist\tdefault\n" +
                  records);
        // L_YN covers the values 0 and 1, which makes 1 a valid default and 7 an invalid one. Both
        // entries need a text, hence list.L_YN.0 and list.L_YN.1 in the English table below.
        Write("l.tsv", "#list\tfirst\tlast\tfirst_value\nL_YN\t0\t1\t0\n");
        // A table the test wrote beforehand is kept, so text tests can seed their own faults. The
        // default one also has a title for T_C, so that cases adding this row don't lack its text.
        if (!std::filesystem::exists(dir / "t-texts.en.tsv"))
            Write("t-texts.en.tsv",
                  "#key\ttext\nlist.L_YN.0\tNo\nlist.L_YN.1\tYes\ntitle.T_A\tA\ntitle.T_B\tB\ntitle.T_C\tC\n");
        if (!std::filesystem::exists(dir / "t-texts.de.tsv")) Write("t-texts.de.tsv", "#key\ttext\n");
        // Describes the sound module: T_A in bytes 0 and 1, T_B in bytes 2 and 3. Pass sizes as
        // false to keep a table the test wrote itself; otherwise each run overwrites it.
        if (sizes)
            Write("sizes.tsv", "#module\tname\twidth\toffset\tas given\nT\tT_A\t2\t0\ti16\nT\tT_B\t2\t2\tlist value\n");
        const char* bin = std::getenv("VT_BINARY_DIR");
        // Only the English and German tables are named here. The generator finds further languages
        // and text-rules.tsv in the same directory by itself, so a test adds them just by writing
        // the files. Standard error is merged into the pipe because the fault messages are read
        // from there.
        const std::string command =
            std::string(bin ? bin : ".") + "/tools/paramgen/vt_paramgen T " + (dir / "out.cpp").string() + " " +
            (dir / "r.tsv").string() + " " + (dir / "l.tsv").string() + " " + (dir / "t-texts.en.tsv").string() + " " +
            (dir / "t-texts.de.tsv").string() + " sizes=" + (dir / "sizes.tsv").string() + " " + extra + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        std::array<char, 4096> buffer;
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        // pclose waits for the generator to end and yields its wait status, which is why the pipe
        // is closed by hand here and not by a smart pointer as in RunTool().
        const int status = pipe ? pclose(pipe) : -1;
        // A generator ended by a signal has no exit code and is reported as -1. Since that is also
        // non-zero, tests expecting a refusal look for the message too and don't rely on the code
        // alone.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    std::filesystem::path dir;
};

TEST_F(ParamGenTest, ASoundModulePassesAndMalformedRowsAreRefusedWithFileAndLine) {
    // The two sound rows from which the cases are built: type 1 takes two bytes, and type 8 is a
    // list value, also two bytes wide, whose default 1 lies in L_YN.
    const std::string a = "T\tparam\tT_A\t\t\t90000\t1\t\t0\t0\t0\t\t0\n";
    const std::string b = "T\tparam\tT_B\t\t\t90005\t8\t\t0\t0\t0\tL_YN\t1\n";
    auto [status, out] = Run(a + b, "params=2");
    EXPECT_EQ(status, 0) << out;

    const std::string records = (dir / "r.tsv").string();
    struct Case {
        const char* what;
        std::string rows;
        std::string message;  // after "FILE:LINE: "
    } cases[] = {
        {"duplicate name", a + b + "T\tparam\tT_A\t\t\t90010\t1\t\t0\t0\t0\t\t0\n", ":4: duplicate name T_A"},
        {"default outside its list", a + "T\tparam\tT_B\t\t\t90005\t8\t\t0\t0\t0\tL_YN\t7\n",
         ":3: default of T_B is not in its list"},
        {"unknown type", a + b + "T\tparam\tT_C\t\t\t90010\t99\t\t0\t0\t0\t\t0\n", ":4: unknown type 99 of T_C"},
        {"a list typed as a byte", a + "T\tparam\tT_B\t\t\t90005\t0\t\t0\t0\t0\tL_YN\t1\n",
         ":3: T_B is 1 bytes wide; the size table gives 2"},
        {"a number that is none", a + "T\tparam\tT_B\t\t\t90005\tlist\t\t0\t0\t0\tL_YN\t1\n",
         ":3: column 7 of T_B is not a number: \"list\""},
        // Two rows swapped keep every width and every total but move both values.
        {"rows in the wrong order", b + a, ":2: T_B lies at byte 0; the size table gives 2"},
        {"a parameter the size table lacks", a + b + "T\tparam\tT_C\t\t\t90010\t1\t\t0\t0\t0\t\t0\n",
         ":4: T_C has no row in the size table"},
    };
    for (const Case& c : cases) {
        auto [failed, message] = Run(c.rows);
        EXPECT_NE(failed, 0) << c.what;
        // Checking file, line and wording makes sure the row was refused for the intended reason
        // and not for some other fault in the small module.
        EXPECT_NE(message.find(records + c.message), std::string::npos) << c.what << ":\n" << message;
    }
    // A size row that names no parameter is reported at its own line.
    Write("sizes.tsv",
          "#module\tname\twidth\toffset\tas given\nT\tT_A\t2\t0\ti16\nT\tT_B\t2\t2\tlist value\n"
          "T\tT_X\t2\t4\ti16\n");
    auto [stray, strayMessage] = Run(a + b, "", false);
    EXPECT_NE(stray, 0);
    EXPECT_NE(strayMessage.find((dir / "sizes.tsv").string() + ":4: no parameter T_X in T"), std::string::npos)
        << strayMessage;
}

// The text checks over the five languages: each seeded fault is reported
// with its table, key and language, and fails the generation.
TEST_F(ParamGenTest, TextChecksNameKeyAndLanguageOfEachFault) {
    const std::string cells = "#key\ttext\n";
    // The English table is the reference: the %d in T_B is what the Polish %s is measured against.
    // The Czech table leaves out title.T_A and has a list text of 31 characters where 30 fit.
    Write("t-texts.en.tsv",
          cells + "list.L_YN.0\tNo\nlist.L_YN.1\tYes\ntitle.T_A\tA\ntitle.T_B\tChannel %d\ntitle.T_C\tGröße\n");
    Write("t-texts.cs.tsv", cells + "list.L_YN.0\t" + std::string(31, 'x') +
                                "\nlist.L_YN.1\tAno\ntitle.T_B\tKanál %d\ntitle.T_C\tGröße\n");
    Write("t-texts.pl.tsv", cells +
                                "list.L_YN.0\tNie\nlist.L_YN.1\tTak\ntitle.T_A\tA\ntitle.T_B\tKanał %s\n"
                                "title.T_C\tGröße\n");
    std::string russianTitle;
    // Each Ф takes two bytes in UTF-8, so the title has 52 bytes but must be reported as 26
    // characters. A check that counted bytes would give the wrong figure.
    for (int i = 0; i < 26; ++i) russianTitle += "Ф";
    Write("t-texts.ru.tsv", cells + "list.L_YN.0\tНет\nlist.L_YN.1\tДа\ntitle.T_A\t" + russianTitle +
                                "\ntitle.T_B\tЁмкость %d\ntitle.T_C\tРазмер\n");
    // The first line demands the same title.T_C in every language, which the Russian Размер
    // breaks. The other two demand complete English and Czech tables; German has no such line, so
    // the header-only table that Run() writes for it is accepted.
    Write("text-rules.tsv", "t\ttitle.T_C\tidentical\n*\ten\tcomplete\n*\tcs\tcomplete\n");
    const std::string rows =
        "T\tparam\tT_A\t\t\t90000\t1\t\t0\t0\t0\t\t0\n"
        "T\tparam\tT_B\t\t\t90005\t8\t\t0\t0\t0\tL_YN\t1\n";
    auto [status, out] = Run(rows);
    EXPECT_NE(status, 0);
    // All six faults must come out of a single run, so the generator has to collect them and not
    // stop at the first.
    for (const char* expected : {
             "t title.T_A [cs]: missing",
             "t title.T_B [pl]: placeholders differ from English",
             "t title.T_A [ru]: too long: 26 characters, room for 25",
             "t list.L_YN.0 [cs]: too long: 31 characters, room for 30",
             "t title.T_B [ru]: character outside the device font: U+0401",
             "t title.T_C [ru]: differs from the text that stays alike in every language",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // German is still being written: its missing texts are no fault yet.
    EXPECT_EQ(out.find("[de]"), std::string::npos) << out;
}

// The pixel room of soft-key labels: a text wider than 112 pixels of the
// soft keys' font fails the GUI table's generation in every language but the
// ones its rule spares; texts that fit pass.
TEST_F(ParamGenTest, ASoftKeyLabelWiderThanItsKeyFailsTheGuiTable) {
    const char* src = std::getenv("VT_SOURCE_DIR");
    // The font rule below names the file without a directory, so the font has to lie beside the
    // rules. copy_file throws if the target already exists, which again needs a fresh directory.
    std::filesystem::copy_file(std::string(src ? src : ".") + "/firmware/screens/fonts/FontText26.txt",
                               dir / "FontText26.txt");
    // Works like Run() for the GUI table: only the English file is passed, and the other languages
    // and the rules are picked up from its directory.
    const auto runGui = [&] {
        const char* bin = std::getenv("VT_BINARY_DIR");
        const std::string command = std::string(bin ? bin : ".") + "/tools/paramgen/vt_paramgen --gui " +
                                    (dir / "out.cpp").string() + " " + (dir / "gui-texts.en.tsv").string() + " 3 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        std::array<char, 4096> buffer;
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        const int status = pipe ? pclose(pipe) : -1;
        return std::pair<int, std::string>{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    };
    // Writes one language's table with three ids. Ids 0 and 1 get a width rule below; id 2 is a
    // message without one, however wide it is.
    const auto texts = [&](const char* code, const char* extras, const char* usb, const char* note) {
        Write(std::string("gui-texts.") + code + ".tsv",
              std::string("#id\ttext\n0\t") + extras + "\n1\t" + usb + "\n2\t" + note + "\n");
    };
    texts("en", "Extras", "Remove USB", "A message text far wider than any soft key");
    texts("de", "Extras", "USB entfernen", "Ein Meldungstext, viel breiter als eine Taste");
    texts("ru", "Дополнительно", "Извлечь USB", "Текст сообщения, намного шире любой клавиши");
    const std::string rules =
        "font\tFontText26\tFontText26.txt\n"
        "gui\t0\t112 px FontText26\n"
        "gui\t1\t112 px FontText26\n";
    // Spares only English and German for id 1. Russian stays bound to 112 pixels there, and id 0
    // has no exception at all.
    Write("text-rules.tsv", rules + "gui\t1\twider\t\ten,de\n");
    auto [wide, wideOut] = runGui();
    EXPECT_NE(wide, 0);
    for (const char* expected : {"gui 0 [ru]: too long: 157 pixels in FontText26, room for 112",
                                 "gui 1 [ru]: too long: 126 pixels in FontText26, room for 112"})
        EXPECT_NE(wideOut.find(expected), std::string::npos) << expected << "\n" << wideOut;
    // The spared languages and the text without a width rule pass.
    for (const char* spared : {"gui 1 [en]", "gui 1 [de]", "gui 2 "})
        EXPECT_EQ(wideOut.find(spared), std::string::npos) << spared << "\n" << wideOut;

    // Only the Russian table changes; the rules with the exception are still in place, so the wide
    // English "Remove USB" doesn't fail this run.
    texts("ru", "Доп. меню", "Извл. USB", "Текст сообщения, намного шире любой клавиши");
    auto [fits, fitsOut] = runGui();
    EXPECT_EQ(fits, 0) << fitsOut;
    // Without its exception the given English text fails too.
    Write("text-rules.tsv", rules);
    auto [given, givenOut] = runGui();
    EXPECT_NE(given, 0);
    EXPECT_NE(givenOut.find("gui 1 [en]: too long: 123 pixels in FontText26, room for 112"), std::string::npos)
        << givenOut;
    // A rule whose font is named wrongly or that spares a key without a width rule is refused.
    Write("text-rules.tsv", "font\tFontText24\tFontText26.txt\ngui\t0\t112 px FontText24\ngui\t2\twider\t\ten\n");
    auto [bad, badOut] = runGui();
    EXPECT_NE(bad, 0);
    for (const char* expected : {"the font file FontText26.txt holds \"FontText26\", not \"FontText24\"",
                                 "text-rules.tsv: gui 2 is wider than no width rule"})
        EXPECT_NE(badOut.find(expected), std::string::npos) << expected << "\n" << badOut;
}

// Help completeness per table: a node or parameter record without help
// fails only once the table's rule line asks for it; a text line never
// needs one, and a language missing a help that English has fails too.
TEST_F(ParamGenTest, MissingHelpFailsOnlyWhereTheTableAsksForIt) {
    const std::string cells =
        "#key\ttext\nlist.L_YN.0\tNo\nlist.L_YN.1\tYes\ntitle.T_A\tA\ntitle.T_B\tB\n"
        "title.T_C\tC\n";
    // Help starts out uneven: English explains T_A but not T_B, and German explains neither. The
    // same files serve the first three runs, so only the rules decide the outcome.
    Write("t-texts.en.tsv", cells + "help.T_A\tWhat A does.\n");
    Write("t-texts.de.tsv", cells);
    const std::string rows =
        "T\tparam\tT_A\t\t\t90000\t1\t\t0\t0\t0\t\t0\n"
        "T\tparam\tT_B\t\t\t90005\t8\t\t0\t0\t0\tL_YN\t1\n"
        "T\ttext\tT_C\t\t\t\t\t\t\t1\t0\t\t\n";
    // No line asks for help yet, so the run passes even though German lacks the help.T_A that
    // English has.
    Write("text-rules.tsv", "*\ten\tcomplete\n");
    auto [off, offOut] = Run(rows);
    EXPECT_EQ(off, 0) << offOut;

    // The help line binds German as well, although no line demands a complete German table. Three
    // texts are therefore missing: T_B in both languages and T_A in German.
    Write("text-rules.tsv", "*\ten\tcomplete\nt\thelp\tcomplete\n");
    auto [on, onOut] = Run(rows);
    EXPECT_NE(on, 0);
    for (const char* expected : {"t help.T_B [en]: missing", "t help.T_B [de]: missing", "t help.T_A [de]: missing"})
        EXPECT_NE(onOut.find(expected), std::string::npos) << expected << "\n" << onOut;
    EXPECT_EQ(onOut.find("help.T_C"), std::string::npos) << onOut;
    EXPECT_EQ(onOut.find("help.T_A [en]"), std::string::npos) << onOut;

    // Another table's line switches nothing here.
    Write("text-rules.tsv", "*\ten\tcomplete\nu\thelp\tcomplete\n");
    auto [other, otherOut] = Run(rows);
    EXPECT_EQ(other, 0) << otherOut;

    // With help for both parameters in both languages the strict rule passes, while the text line
    // T_C still has none.
    Write("t-texts.en.tsv", cells + "help.T_A\tWhat A does.\nhelp.T_B\tWhat B does.\n");
    Write("t-texts.de.tsv", cells + "help.T_A\tWas A tut.\nhelp.T_B\tWas B tut.\n");
    Write("text-rules.tsv", "*\ten\tcomplete\nt\thelp\tcomplete\n");
    auto [full, fullOut] = Run(rows);
    EXPECT_EQ(full, 0) << fullOut;
}

// A scripted session over the user-management module: creating an account,
// the duplicate check, the set-point right following the setup right, the
// logout entries and the account line's title. Passwords are never echoed.
TEST(ParamsInspect, UserManagementSessionMatchesItsGoldenFile) {
    const char* src = std::getenv("VT_SOURCE_DIR");
    const std::string script = std::string(src ? src : ".") + "/tests/firmware/parameters/golden/um-session.script";
    const std::string out = RunTool("script " + script);
    EXPECT_EQ(out, Golden("um-session.txt"));
    // Doesn't depend on the golden file: a newly recorded one that contained "pass" would satisfy
    // the comparison above but still fail here. The search is case-sensitive.
    EXPECT_EQ(out.find("pass"), std::string::npos);
}
