// The file exports on real files: BMP layout and sizes, the JPEG file as header plus frame,
// replacing, UTF-16 names, the error codes of failed creation, and no truncated file left by a
// write that fails part-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/jfif_header.h"
#include "talcore.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

std::vector<uint8_t> Pattern(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * seed + i / 256);
  return bytes;
}

const uint16_t* Units(const std::u16string& text) {
  return reinterpret_cast<const uint16_t*>(text.c_str());
}

class FileWriters : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "talcore-writers-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(FileWriters, BmpWithPaletteHeaderHasTheDocumentedLayout) {
  const auto header = Pattern(1064, 3);
  const auto pixels = Pattern(307200, 5);
  const auto headerCopy = header;
  const auto pixelsCopy = pixels;
  const std::u16string name = (dir_ / "Iris.bmp").u16string();
  ASSERT_EQ(OcSaveBmpW(Units(name), pixels.data(), pixels.size(), header.data(), header.size()), 0);

  const auto file = ReadFile(dir_ / "Iris.bmp");
  ASSERT_EQ(file.size(), 308278u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 2), 308278u);
  EXPECT_EQ(Le32(file, 6), 0u);  // both reserved words
  EXPECT_EQ(Le32(file, 10), 1078u);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin() + 14));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 1078));
  EXPECT_EQ(header, headerCopy);
  EXPECT_EQ(pixels, pixelsCopy);
}

TEST_F(FileWriters, BmpWithoutHeaderPutsPixelsAtFourteen) {
  const auto pixels = Pattern(600, 7);
  const std::string path = (dir_ / "bare.bmp").string();
  ASSERT_EQ(OcSaveBmpA(path.c_str(), pixels.data(), pixels.size(), nullptr, 0), 0);
  const auto file = ReadFile(path);
  ASSERT_EQ(file.size(), 614u);
  EXPECT_EQ(Le32(file, 2), 614u);
  EXPECT_EQ(Le32(file, 10), 14u);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 14));
}

TEST_F(FileWriters, JpegIsTheHeaderThenTheFrameFromByte76) {
  const auto frame = Pattern(10000, 11);
  const std::u16string name = (dir_ / "Face.jpg").u16string();
  ASSERT_EQ(OcSaveJpgW(Units(name), frame.data(), frame.size()), 0);
  const auto file = ReadFile(dir_ / "Face.jpg");
  ASSERT_EQ(file.size(), 10376u);
  EXPECT_TRUE(std::equal(talcore::kJfifHeader.begin(), talcore::kJfifHeader.end(), file.begin()));
  EXPECT_TRUE(std::equal(frame.begin() + 76, frame.end(), file.begin() + 452));

  // A frame of exactly 76 bytes gives the header alone.
  const std::string path = (dir_ / "empty.jpg").string();
  ASSERT_EQ(OcSaveJpgA(path.c_str(), frame.data(), 76), 0);
  EXPECT_EQ(fs::file_size(path), 452u);
}

TEST_F(FileWriters, SavingOverAFileReplacesItCompletely) {
  const std::string path = (dir_ / "again.bmp").string();
  WriteText(path, std::string(5000, 'x'));
  const auto pixels = Pattern(100, 13);
  ASSERT_EQ(OcSaveBmpA(path.c_str(), pixels.data(), pixels.size(), nullptr, 0), 0);
  EXPECT_EQ(fs::file_size(path), 114u);
  const auto frame = Pattern(200, 17);
  ASSERT_EQ(OcSaveJpgA(path.c_str(), frame.data(), frame.size()), 0);
  EXPECT_EQ(fs::file_size(path), 576u);
}

TEST_F(FileWriters, Utf16NamesReachTheFileSystemAsUtf8) {
  // Latin, CJK and a character outside the basic plane (a surrogate pair in UTF-16).
  const std::u16string leaf = u"Iris_\u00e9\u00fc_\u865f\u78bc_\U0001F600";
  const std::u16string name = dir_.u16string() + u"/" + leaf;
  const auto pixels = Pattern(10, 1);
  ASSERT_EQ(OcSaveBmpW(Units(name + u".bmp"), pixels.data(), pixels.size(), nullptr, 0), 0);
  ASSERT_EQ(OcSaveJpgW(Units(name + u".jpg"), Pattern(80, 1).data(), 80), 0);
  const std::string utf8 = "Iris_\xc3\xa9\xc3\xbc_\xe8\x99\x9f\xe7\xa2\xbc_\xf0\x9f\x98\x80";
  EXPECT_EQ(fs::file_size(dir_ / (utf8 + ".bmp")), 24u);
  EXPECT_EQ(fs::file_size(dir_ / (utf8 + ".jpg")), 456u);
}

TEST_F(FileWriters, FailedCreationReturnsItsCodeAndLeavesNoFile) {
  WriteText(dir_ / "plain", "a file, not a folder");
  fs::create_directory(dir_ / "folder");
  const auto pixels = Pattern(100, 3);
  struct Case {
    const char* what;
    std::string path;
    int32_t code;
  } cases[] = {
      {"missing folder", (dir_ / "absent" / "x.bmp").string(), 3},
      {"a file as folder", (dir_ / "plain" / "x.bmp").string(), 3},
      {"empty name", "", 3},
      {"a folder as file", (dir_ / "folder").string(), 5},
      {"name too long", (dir_ / std::string(300, 'n')).string(), 206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OcSaveBmpA(c.path.c_str(), pixels.data(), pixels.size(), nullptr, 0), c.code);
    EXPECT_EQ(OcSaveJpgA(c.path.c_str(), pixels.data(), pixels.size()), c.code);
    const std::u16string name = fs::path(c.path).u16string();
    EXPECT_EQ(OcSaveBmpW(Units(name), pixels.data(), pixels.size(), nullptr, 0), c.code);
    EXPECT_EQ(OcSaveJpgW(Units(name), pixels.data(), pixels.size()), c.code);
  }
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(FileWriters, ReadOnlyFolderIsAccessDenied) {
  // Root ignores folder permissions, so as root the save runs in a child that has dropped to
  // an unprivileged user.
  fs::permissions(dir_, fs::perms::all);
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  const std::string path = (dir_ / "locked" / "x.jpg").string();
  const auto frame = Pattern(100, 3);
  const auto save = [&] { return OcSaveJpgA(path.c_str(), frame.data(), frame.size()); };
  int32_t code;
  if (geteuid() != 0) {
    code = save();
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 ? save() : 255);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    code = WEXITSTATUS(status);
  }
  EXPECT_EQ(code, 5);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileWriters, UnusableArgumentsCreateNothing) {
  const std::string path = (dir_ / "never").string();
  const std::u16string name = fs::path(path).u16string();
  const auto bytes = Pattern(100, 3);
  const std::u16string unpairedHigh = name + u"\xD800" + u"x";
  const std::u16string unpairedLow = name + u"\xDC00";
  struct Case {
    const char* what;
    int32_t result, code;
  } cases[] = {
      {"null 8-bit path", OcSaveBmpA(nullptr, bytes.data(), 10, nullptr, 0), 87},
      {"null UTF-16 path", OcSaveJpgW(nullptr, bytes.data(), 100), 87},
      {"null pixels", OcSaveBmpA(path.c_str(), nullptr, 10, nullptr, 0), 87},
      {"null header", OcSaveBmpA(path.c_str(), bytes.data(), 10, nullptr, 40), 87},
      {"null frame", OcSaveJpgA(path.c_str(), nullptr, 100), 87},
      {"frame shorter than 76", OcSaveJpgA(path.c_str(), bytes.data(), 75), 13},
      {"unpaired high surrogate", OcSaveBmpW(Units(unpairedHigh), bytes.data(), 10, nullptr, 0),
       123},
      {"unpaired low surrogate", OcSaveJpgW(Units(unpairedLow), bytes.data(), 100), 123},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.code) << c.what;
  EXPECT_TRUE(fs::is_empty(dir_));
  // No pixels at all is still a picture file.
  EXPECT_EQ(OcSaveBmpA(path.c_str(), nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(fs::file_size(path), 14u);
}

TEST_F(FileWriters, WriteFailingPartWayRemovesTheFile) {
  // A file-size limit makes the write fail after the first bytes, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  const std::string path = (dir_ / "big.bmp").string();
  WriteText(path, "an older picture");
  const auto pixels = Pattern(20000, 3);
  const int32_t bmp = OcSaveBmpA(path.c_str(), pixels.data(), pixels.size(), nullptr, 0);
  const bool bmpLeft = fs::exists(path);
  const int32_t jpg = OcSaveJpgA((dir_ / "big.jpg").c_str(), pixels.data(), pixels.size());

  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(bmp, 223);
  EXPECT_FALSE(bmpLeft);
  EXPECT_EQ(jpg, 223);
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
