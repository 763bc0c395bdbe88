// The inspection tool's output against reviewed golden files: the layout of
// every setup parameter (offsets, widths, instances), a parameter record, the
// German menu tree and a GUI text.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string RunTool(const std::string& args) {
  const char* bin = std::getenv("VT_BINARY_DIR");
  std::string command = std::string(bin ? bin : ".") + "/firmware/parameters/vt_paraminspect " + args;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buffer;
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

std::string Golden(const std::string& name) {
  const char* src = std::getenv("VT_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/tests/firmware/parameters/golden/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ParamsInspect, OutputsMatchGoldenFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"layout Setup", "setup-layout.txt"},
      {"param Setup GRP_STD", "setup-param-GRP_STD.txt"},
      {"tree Setup 0", "setup-tree-de.txt"},
      {"gui 2 8", "gui-2-8.txt"},
  };
  for (auto [args, file] : cases) {
    SCOPED_TRACE(args);
    const std::string golden = Golden(file);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(RunTool(args), golden);
  }
}

TEST(ParamsInspect, LayoutEndsWithTheSetupTotals) {
  const std::string out = RunTool("layout Setup");
  EXPECT_NE(out.find("# parameters 457, text lines 40, separators 4, nodes 58, changed bytes 6551, record 56576 bytes"),
            std::string::npos);
  EXPECT_NE(out.find("DIRECTAC\t00000\t22\t1\t0\t8\n"), std::string::npos);
  EXPECT_NE(out.find("LANGUAGE\t10000\t8\t1\t34\t2\n"), std::string::npos);
  EXPECT_NE(out.find("SER_MODE\t92000\t8\t1\t56568\t2\n"), std::string::npos);
  EXPECT_NE(out.find("RWTOFFST\t23500\t12\t40\t"), std::string::npos);
}

}  // namespace
