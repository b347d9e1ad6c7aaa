// Reading the compression record from the JSON a page sends, in both of its forms.
#include <gtest/gtest.h>

#include "media/compress_settings.hpp"
#include "support/headless_app.hpp"

namespace quorvane::media {
namespace {

using shell::Json;

// Holds only keys with no default (the refusal cases reject a missing maxFps, width or inputPath);
// the other tests start from it and change, add or remove one key so that a failure points at that
// key.
Json required_keys() {
  return Json::parse(R"({"inputPath": "/v/in.mov", "outputPath": "/v/out.mp4", "width": 720,
    "crf": 28, "preset": "slow", "keepAudio": true, "audioBitrate": "128k", "maxFps": 30})");
}

// Most values differ from their defaults, so a passing assertion shows the field was read from its
// own key; maxFps and cropY are 0 and only show that an explicit zero is taken.
TEST(CompressSettings, ReadsThePagesObjectWithAllKeys) {
  auto settings = read_compress_settings(Json::parse(R"({
    "inputPath": "/v/in.mov", "outputPath": "/v/out.mp4", "width": 1280, "crf": 23,
    "preset": "medium", "keepAudio": false, "audioBitrate": "96k", "maxFps": 0,
    "trimStart": 1.5, "trimEnd": 9, "cropW": 640, "cropH": 360, "cropX": 8, "cropY": 0,
    "watermarkPath": "/v/logo.png", "watermarkPosition": "top-left",
    "watermarkOpacity": 0.5, "watermarkScale": 0.25})"));
  // ASSERT ends the test on failure, so the dereferences below never reach an error result; the
  // streamed text shows the reader's reason.
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->input_path, "/v/in.mov");
  EXPECT_EQ(settings->output_path, "/v/out.mp4");
  EXPECT_EQ(settings->width, 1280u);
  EXPECT_EQ(settings->crf, 23u);
  EXPECT_EQ(settings->preset, "medium");
  EXPECT_FALSE(settings->keep_audio);
  EXPECT_EQ(settings->audio_bitrate, "96k");
  EXPECT_EQ(settings->max_fps, 0u);
  EXPECT_EQ(settings->trim_start, 1.5);
  EXPECT_EQ(settings->trim_end, 9.0);
  EXPECT_EQ(settings->crop_w, 640u);
  EXPECT_EQ(settings->crop_h, 360u);
  EXPECT_EQ(settings->crop_x, 8u);
  EXPECT_EQ(settings->crop_y, 0u);
  EXPECT_EQ(settings->watermark_path, "/v/logo.png");
  EXPECT_EQ(settings->watermark_position, "top-left");
  EXPECT_EQ(settings->watermark_opacity, 0.5);
  EXPECT_EQ(settings->watermark_scale, 0.25);
}

// The plain object, the object with unknown keys, and the eight-element array in field order must
// all read the same. The unknown keys are skipped whole: the nested object's own "crf" is never
// taken for the top-level one.
TEST(CompressSettings, AbsentOptionalKeysTakeTheirDefaults) {
  Json with_unknown = required_keys();
  with_unknown["somethingElse"] = nullptr;
  with_unknown["nested"] = Json::parse(R"({"crf": "not read"})");
  for (const Json& value : {required_keys(), with_unknown,
                            Json::parse(R"(["/v/in.mov", "/v/out.mp4", 720, 28, "slow", true,
                                            "128k", 30])")}) {
    auto settings = read_compress_settings(value);
    ASSERT_TRUE(settings) << value << ": " << settings.error();
    EXPECT_EQ(settings->width, 720u);
    EXPECT_EQ(settings->max_fps, 30u);
    // Every optional key is absent in all three inputs, so these lines check the defaults: zero
    // for numbers and empty for texts.
    EXPECT_EQ(settings->trim_start, 0.0);
    EXPECT_EQ(settings->trim_end, 0.0);
    EXPECT_EQ(settings->crop_w + settings->crop_h + settings->crop_x + settings->crop_y, 0u);
    EXPECT_EQ(settings->watermark_path, "");
    EXPECT_EQ(settings->watermark_position, "");
    EXPECT_EQ(settings->watermark_opacity, 0.0);
    EXPECT_EQ(settings->watermark_scale, 0.0);
  }
}

// A float field takes a JSON integer, so trimStart 5 reads as 5.0; the refusal cases show the
// reverse fails, since 23.0 for crf is refused.
TEST(CompressSettings, WholeNumbersReadAsFloats) {
  Json value = required_keys();
  value["trimStart"] = 5;
  value["trimEnd"] = 12.25;
  auto settings = read_compress_settings(value);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->trim_start, 5.0);
  EXPECT_EQ(settings->trim_end, 12.25);
}

// A page's JSON arrives parsed; code (and the headless shell) may build numbers as signed.
TEST(CompressSettings, SignedWholeNumbersReadAsUnsigned) {
  Json value = required_keys();
  value["crf"] = 23;
  // 4294967295 is the largest u32 and is taken from a signed 64-bit value; one more, set on cropY
  // below, is refused with the same text a page's number gets in CrfTooLarge.
  value["cropX"] = std::int64_t{4294967295};
  auto settings = read_compress_settings(value);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->crf, 23u);
  EXPECT_EQ(settings->crop_x, 4294967295u);
  value["cropY"] = std::int64_t{4294967296};
  auto too_large = read_compress_settings(value);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "invalid value: integer `4294967296`, expected u32");
}

// The text names width and crf twice; the parsed Json keeps the later value of each, so the string
// "x", which crf would refuse, never reaches the reader.
TEST(CompressSettings, ARepeatedKeyKeepsItsLastValue) {
  const std::string text =
      R"({"inputPath": "a", "outputPath": "b", "width": 1, "width": 640, "crf": "x", "crf": 20,
          "preset": "slow", "keepAudio": true, "audioBitrate": "128k", "maxFps": 0})";
  auto settings = read_compress_settings(Json::parse(text));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->width, 640u);
  EXPECT_EQ(settings->crf, 20u);
}

// One refused input and the exact error text the reader must return for it; name also becomes the
// test's name through the lambda at the end of the instantiation.
struct BadCase {
  const char* name;
  const char* key;   // the key to replace in the required object, or "" to use `value` whole
  const char* value; // JSON text
  const char* error;
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class CompressSettingsRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(CompressSettingsRefuses, WithItsReason) {
  const BadCase& c = GetParam();
  Json value;
  // An empty key means value is a whole document, used for the wrong top-level kinds and the array
  // form; otherwise one key of the required object is replaced, or erased when value is
  // "<absent>".
  if (std::string(c.key).empty()) {
    value = Json::parse(c.value);
  } else {
    value = required_keys();
    if (std::string(c.value) == "<absent>")
      value.erase(c.key);
    else
      value[c.key] = Json::parse(c.value);
  }
  auto settings = read_compress_settings(value);
  ASSERT_FALSE(settings) << value;
  EXPECT_EQ(settings.error(), c.error);
}

// A whole-number float such as 23.0, and 2e1 read as 20.0, is still refused for a u32 field. A
// present null is refused even for an optional key, though the absent key is fine. Missing keys
// are reported in field order, so the object lacking width and crf names width. The array form
// takes 8 to 18 elements: 7 and 19 are refused, and a null ninth element fails as trimStart's f64.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressSettingsRefuses,
    ::testing::Values(
        BadCase{"CrfAsFloat", "crf", "23.0", "invalid type: floating point `23.0`, expected u32"},
        BadCase{"CrfWithExponent", "crf", "2e1",
                "invalid type: floating point `20.0`, expected u32"},
        BadCase{"CrfNegative", "crf", "-1", "invalid value: integer `-1`, expected u32"},
        BadCase{"CrfTooLarge", "crf", "4294967296",
                "invalid value: integer `4294967296`, expected u32"},
        BadCase{"CrfAsText", "crf", R"("23")", R"(invalid type: string "23", expected u32)"},
        BadCase{"KeepAudioAsNumber", "keepAudio", "1",
                "invalid type: integer `1`, expected a boolean"},
        BadCase{"PresetAsNumber", "preset", "3", "invalid type: integer `3`, expected a string"},
        BadCase{"RequiredNull", "inputPath", "null", "invalid type: null, expected a string"},
        BadCase{"OptionalNull", "trimStart", "null", "invalid type: null, expected f64"},
        BadCase{"OptionalCropNull", "cropW", "null", "invalid type: null, expected u32"},
        BadCase{"TrimAsText", "trimEnd", R"("5")", R"(invalid type: string "5", expected f64)"},
        BadCase{"MissingMaxFps", "maxFps", "<absent>", "missing field `maxFps`"},
        BadCase{"FirstMissingInFieldOrder", "",
                R"({"inputPath": "a", "outputPath": "b", "preset": "slow", "keepAudio": true,
                    "audioBitrate": "128k", "maxFps": 0})",
                "missing field `width`"},
        BadCase{"EmptyObject", "", "{}", "missing field `inputPath`"},
        BadCase{"Text", "", R"("settings")",
                R"(invalid type: string "settings", expected struct CompressSettings)"},
        BadCase{"Null", "", "null", "invalid type: null, expected struct CompressSettings"},
        BadCase{"Boolean", "", "true",
                "invalid type: boolean `true`, expected struct CompressSettings"},
        BadCase{"Number", "", "7", "invalid type: integer `7`, expected struct CompressSettings"},
        BadCase{"ArrayOfSeven", "", R"(["a", "b", 720, 28, "slow", true, "128k"])",
                "invalid length 7, expected struct CompressSettings with 18 elements"},
        BadCase{"ArrayOfNineteen", "",
                R"(["a", "b", 720, 28, "slow", true, "128k", 30, 0, 0, 0, 0, 0, 0, "", "", 0, 0,
                    0])",
                "invalid length 19, expected struct CompressSettings with 18 elements"},
        BadCase{"ArrayElementOfWrongKind", "", R"(["a", "b", 720, 28, "slow", "yes", "128k", 30])",
                R"(invalid type: string "yes", expected a boolean)"},
        BadCase{"ArrayOptionalNull", "", R"(["a", "b", 720, 28, "slow", true, "128k", 30, null])",
                "invalid type: null, expected f64"}),
    [](const auto& info) { return std::string(info.param.name); });

// Past the eighth, array elements follow the object's key order: trimStart, trimEnd, cropW, cropH,
// cropX, cropY, watermarkPath, watermarkPosition, watermarkOpacity, watermarkScale, so 2 lands in
// trim_end and 6 in crop_y.
TEST(CompressSettings, ArrayOfAllEighteenFillsEveryField) {
  auto settings = read_compress_settings(Json::parse(
      R"(["a", "b", 720, 28, "slow", true, "128k", 30, 1, 2, 3, 4, 5, 6, "w.png", "center",
          0.5, 0.2])"));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->trim_end, 2.0);
  EXPECT_EQ(settings->crop_y, 6u);
  EXPECT_EQ(settings->watermark_position, "center");
  EXPECT_EQ(settings->watermark_scale, 0.2);
}

// arg_compress_settings reads the named argument from one command invocation and prefixes any
// reader error with the argument and command names; the responder ignores its answer since only
// the returned result is checked.
TEST(CompressSettings, ArgumentErrorsNameTheArgumentAndCommand) {
  auto read = [](Json args) {
    shell::Invocation call{"compress_video", std::move(args), "main",
                           shell::Responder([](bool, std::string) {})};
    return arg_compress_settings(call, "settings");
  };
  auto bad = read(Json{{"settings", "text"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid argument `settings` for command `compress_video`: invalid "
                         "type: string \"text\", expected struct CompressSettings");
  auto null = read(Json{{"settings", nullptr}});
  ASSERT_FALSE(null);
  EXPECT_EQ(null.error(), "invalid argument `settings` for command `compress_video`: invalid "
                          "type: null, expected struct CompressSettings");
  // A missing argument is checked only for the argument's name and the word "missing", not for
  // exact text.
  auto missing = read(Json::object());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("`settings`"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("missing"), std::string::npos) << missing.error();
  EXPECT_TRUE(read(Json{{"settings", required_keys()}}));
}

// Goes through the headless app as a page would: a crf written as 23.0 must come back as a failed
// answer carrying the reader's prefixed error.
TEST(CompressSettings, ThePageSeesTheArgumentErrorAndNoJobStarts) {
  testing::HeadlessApp app({.register_system_ffmpeg = true});
  Json settings = required_keys();
  settings["crf"] = 23.0;
  auto answer = app.call("compress_video", Json{{"settings", settings}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "invalid argument `settings` for command `compress_video`: invalid "
                          "type: floating point `23.0`, expected u32");
  ASSERT_TRUE(app.call("get_arch").ok); // flushes the loop behind any event
  // With the loop flushed, an empty event list shows the refused call started no job and sent no
  // progress.
  EXPECT_TRUE(app.shell().events().empty());
}

} // namespace
} // namespace quorvane::media
