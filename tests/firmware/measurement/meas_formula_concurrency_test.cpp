// The measuring cycle evaluates its math channels on the measurement's
// parser while the formula editor compiles on a parser of its own and a
// display thread reads the published values: nothing is shared but the dump
// file, and the channels' statuses stay as they are.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "FakeFormulaChannels.hpp"
#include "MathChannelFakes.hpp"
#include "TempWorkingFolder.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace {

TEST(FormulaConcurrency, EditorCompilesWhileTheCycleEvaluates) {
  PersistentBlock block;
  CAnalysisData analysis(block.data());
  vt::params::ModuleFormat format;
  FakeFormulaChannels inputs;
  for (int n = 1; n <= 40; ++n) inputs.Set(IFormulaChannels::kAnalog, n, n);
  CFormelParser measurementParser;
  measurementParser.SetMeasurement(&inputs);

  std::unique_ptr<CMathCh> channels[8];
  for (int i = 0; i < 8; ++i) {
    channels[i] = std::make_unique<CMathCh>(i, block.data(), &analysis, &format);
    channels[i]->SetItsIFormelParser(&measurementParser);
    TMathChannelSetup setup;
    setup.on = 1;
    std::strcpy(setup.formula, "sumAI(1;1;40)/AI(1;2)+if(AI(1;1)>0;1;2)");
    channels[i]->SetSetup(&setup);
    ASSERT_TRUE(channels[i]->HasFormula());
  }

  std::atomic<bool> done{false};
  std::thread editor([&] {
    CFormelParser editorParser; // the editor's own instance
    editorParser.SetMeasurement(&inputs);
    std::uint16_t length = 0;
    std::int16_t position = 0;
    const char* const trials[] = {"1/0", "AI(1;1)+", "MI(1;3)*2", "sumAI(1;1;1E9)", "pi()+1,5"};
    for (int n = 0; !done.load(); ++n) {
      editorParser.SaveConstants();
      TFormulaCode code = editorParser.Compile(trials[n % 5], "", length, position);
      editorParser.Release(code);
      editorParser.RestoreConstants();
    }
  });
  std::thread display([&] {
    while (!done.load()) {
      for (auto& channel : channels) {
        double value;
        std::uint16_t status;
        channel->GetValue(&value, &status);
        EXPECT_TRUE(status == 0 || value == 0.0); // before the first publication: zeros
      }
    }
  });

  const double expected = 820.0 / 2 + 1;
  int failures = 0;
  for (int cycle = 0; cycle < 3000 && failures == 0; ++cycle) {
    const auto tick = static_cast<std::uint8_t>(cycle % 10);
    for (int i = 0; i < 8; ++i) {
      channels[i]->Calculate(static_cast<std::uint16_t>(i), 0, tick);
      channels[i]->Process(-2, 0, tick);
      double value;
      std::uint16_t status;
      channels[i]->GetValue(&value, &status);
      if (status != 0 || value != expected) {
        ADD_FAILURE() << "cycle " << cycle << " channel " << i << ": " << value << " status " << status;
        ++failures;
      }
    }
  }
  done = true;
  editor.join();
  display.join();
}

} // namespace
