/*
 * Checks how the native architecture is chosen from an optional machine type and an optional
 * processor identifier, and the key order of the serialised mismatch record.
 */
#include <gtest/gtest.h>

#include "app/arch.hpp"
#include "runtime/platform.hpp"

namespace quorvane::app {
namespace {

// Either input may be absent; expected is the architecture name the decision should return.
struct ArchCase {
  std::optional<std::uint16_t> machine;
  std::optional<std::string> identifier;
  const char* expected;
};

TEST(NativeArch, DecidesFromMachineThenIdentifier) {
  // Contains "ARM", yet the case below expects x86_64, so identifier text that isn't valid UTF-8
  // is not searched.
  const std::string invalid_utf8 = "ARM\xff";
  const ArchCase cases[] = {
      // The machine type wins whatever the identifier says.
      {runtime::machine_arm64, std::nullopt, "arm64"},
      {runtime::machine_arm64, "Intel64 Family 6 Model 158", "arm64"},
      // Unknown machine: the identifier decides, in any letter case, anywhere in the text.
      {std::nullopt, "ARMv8 (64-bit) Family 8 Model D4B", "arm64"},
      {std::nullopt, "Qualcomm ArM", "arm64"},
      {std::nullopt, "farming", "arm64"},
      {std::nullopt, "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel", "x86_64"},
      {std::nullopt, std::nullopt, "x86_64"},
      {std::nullopt, invalid_utf8, "x86_64"},
      {runtime::machine_amd64, "ARM64", "arm64"},
      {runtime::machine_amd64, std::nullopt, "x86_64"},
  };
  // Only machine_arm64 settles the answer outright. With machine_amd64 the identifier still
  // decides, as "ARM64" shows. The identifier is searched for "arm" as a substring, so "farming"
  // counts.
  for (const auto& c : cases)
    EXPECT_EQ(runtime::decide_native_arch(c.machine, c.identifier), c.expected)
        << c.identifier.value_or("(unset)");
}

// The three fields serialise in the order mismatch, compiledArch, nativeArch, matching their order
// in the initialiser.
TEST(NativeArch, ArchInfoSerialisesInOrder) {
  EXPECT_EQ(serialize_arch_info({true, "x86_64", "arm64"}).dump(),
            R"({"mismatch":true,"compiledArch":"x86_64","nativeArch":"arm64"})");
}

} // namespace
} // namespace quorvane::app
