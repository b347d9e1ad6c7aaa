// The file-system service as a page calls it: it reads any file, tells whether a path is
// taken, and never writes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "support/headless_app.hpp"

namespace quorvane {
namespace {

using testing::HeadlessApp;
using testing::Json;

// Decodes base64 with OpenSSL into a buffer sized at three bytes per four characters.
// EVP_DecodeBlock counts every group as three bytes, so the padding is taken off afterwards. For
// example, four characters ending in one = give n = 3 and a two-byte result.
std::string decode_base64(const std::string& text) {
  std::string bytes(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  // A negative n means the text was not valid base64.
  EXPECT_GE(n, 0);
  // EVP_DecodeBlock keeps the padding bytes as zeros.
  std::size_t padding = 0;
  // Two trailing = mean the last group held one real byte, and one = means it held two.
  if (!text.empty() && text.back() == '=')
    padding = text.size() > 1 && text[text.size() - 2] == '=' ? 2 : 1;
  bytes.resize(static_cast<std::size_t>(n) - padding);
  return bytes;
}

// Round-trips contents through read_file: all 256 byte values, an empty file, one and two bytes to
// cover both padding lengths, and a file of 5 MiB plus one byte.
TEST(Fs, ReadFileAnswersTheBytesAsBase64) {
  HeadlessApp app;
  std::string every_byte;
  for (int i = 0; i < 256; ++i)
    every_byte += static_cast<char>(i);
  for (const std::string& content : {every_byte, std::string(), std::string("a"), std::string("ab"),
                                     std::string(5 * 1024 * 1024 + 1, 'q')}) {
    const auto file = app.work_dir() / "watermark.png";
    // Each case rewrites the same file from empty.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    auto answer = app.call("plugin:fs|read_file", Json{{"path", file.string()}});
    ASSERT_TRUE(answer.ok) << answer.value;
    ASSERT_TRUE(answer.value.is_string());
    EXPECT_EQ(decode_base64(answer.value.get<std::string>()), content) << content.size();
  }
}

// A failed read answers "Failed to read file", the path, then the system's message, for a missing
// file and a directory alike. A call with no path names the key instead.
TEST(Fs, ReadFailuresNameThePathAndTheCause) {
  HeadlessApp app;
  const auto missing = app.work_dir() / "gone.png";
  auto answer = app.call("plugin:fs|read_file", Json{{"path", missing.string()}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "Failed to read file " + missing.string() + ": No such file or directory");

  auto folder = app.call("plugin:fs|read_file", Json{{"path", app.work_dir().string()}});
  ASSERT_FALSE(folder.ok);
  EXPECT_EQ(folder.value, "Failed to read file " + app.work_dir().string() + ": Is a directory");

  auto no_path = app.call("plugin:fs|read_file", Json::object());
  ASSERT_FALSE(no_path.ok);
  EXPECT_NE(no_path.value.get<std::string>().find("`path`"), std::string::npos);
}

TEST(Fs, ExistsTellsWhetherANameIsTaken) {
  HeadlessApp app;
  const auto file = app.work_dir() / "clip-squeezed.mp4";
  std::ofstream(file) << "x";
  const auto dangling = app.work_dir() / "dangling.mp4";
  // The link points at a name that does not exist, so the link itself is there while its target is
  // not.
  std::filesystem::create_symlink(app.work_dir() / "nowhere", dangling);
  // Anything at the path counts as taken, even a dangling link. A name below a regular file
  // answers false rather than an error.
  const std::pair<std::filesystem::path, bool> cases[] = {
      {file, true},
      {app.work_dir(), true},
      {dangling, true},
      {app.work_dir() / "free.mp4", false},
      {file / "below-a-file.mp4", false},
  };
  for (const auto& [path, taken] : cases) {
    auto answer = app.call("plugin:fs|exists", Json{{"path", path.string()}});
    ASSERT_TRUE(answer.ok) << path << ": " << answer.value;
    EXPECT_EQ(answer.value, taken) << path;
  }
  auto no_path = app.call("plugin:fs|exists", Json::object());
  ASSERT_FALSE(no_path.ok);
  EXPECT_NE(no_path.value.get<std::string>().find("`path`"), std::string::npos);
}

// Every write-like operation gets every argument name it might look for, so a refusal cannot come
// from a missing argument.
TEST(Fs, CannotWriteRemoveOrRename) {
  HeadlessApp app;
  const auto existing = app.work_dir() / "keep.txt";
  std::ofstream(existing) << "keep";
  const auto target = app.work_dir() / "new.txt";
  const Json args = {{"path", target.string()},    {"oldPath", existing.string()},
                     {"newPath", target.string()}, {"fromPath", existing.string()},
                     {"toPath", target.string()},  {"data", "aGVsbG8="},
                     {"contents", "hello"},        {"options", Json::object()}};
  for (const char* op : {"write_file", "write_text_file", "create", "truncate", "remove", "rename",
                         "copy_file", "mkdir", "open", "write"}) {
    auto call_args = args;
    if (std::string(op) == "remove" || std::string(op) == "truncate")
      call_args["path"] = existing.string();
    auto answer = app.call(std::string("plugin:fs|") + op, call_args);
    EXPECT_FALSE(answer.ok) << op << " answered " << answer.value;
  }
  // After all the refusals, new.txt must still be absent and keep.txt must still hold keep.
  EXPECT_FALSE(std::filesystem::exists(target));
  std::ifstream in(existing);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep");
}

// What a page may be handed in place of an image: each is refused at once with its reason, and
// nothing of it is read into memory.
TEST(Fs, ReadsOnlyRegularFilesOfBoundedSize) {
  HeadlessApp app;
  const auto dir = app.work_dir();
  // A FIFO opened for reading with no writer would block, so the refused cases go through invoke
  // and wait at most 10 seconds.
  ASSERT_EQ(::mkfifo((dir / "logo-fifo.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "logo-zero.png");
  // The link is followed, so a link to the FIFO is refused like the FIFO itself, and /dev/zero, a
  // device, is refused the same way.
  std::filesystem::create_symlink(dir / "logo-fifo.png", dir / "logo-link-to-fifo.png");
  // 50u << 20 is 52,428,800 bytes, exactly 50 MiB. The over-limit file is (256u << 20) + 1 bytes,
  // and resize_file gives both files their size without writing the bytes.
  const auto at_limit = dir / "logo-50.png";
  const auto over_limit = dir / "logo-big.png";
  // Sparse: their size is all the service looks at first.
  for (const auto& [file, size] :
       {std::pair{at_limit, 50u << 20}, {over_limit, (256u << 20) + 1}}) {
    std::ofstream{file};
    std::filesystem::resize_file(file, size);
  }

  const std::pair<const char*, const char*> refused[] = {
      {"logo-fifo.png", "not a regular file"},
      {"logo-zero.png", "not a regular file"},
      {"logo-link-to-fifo.png", "not a regular file"},
      {"logo-big.png", "larger than 50 MiB"},
  };
  // Each refusal reason comes after the path, in the same form as other read failures.
  for (const auto& [name, reason] : refused) {
    const std::string path = (dir / name).string();
    auto answer = app.shell().invoke("plugin:fs|read_file", Json{{"path", path}});
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a read of " << name << " never ended";
    const auto got = answer.get();
    ASSERT_FALSE(got.ok) << name;
    EXPECT_EQ(got.value, "Failed to read file " + path + ": " + reason);
  }

  auto whole = app.call("plugin:fs|read_file", Json{{"path", at_limit.string()}});
  ASSERT_TRUE(whole.ok) << whole.value;
  // 52,428,800 bytes make 17,476,266 whole groups of three, 69,905,064 characters. The two bytes
  // left over add one padded group of 4, for 69,905,068.
  EXPECT_EQ(whole.value.get<std::string>().size(), (50u << 20) / 3 * 4 + 4);
}

} // namespace
} // namespace quorvane
