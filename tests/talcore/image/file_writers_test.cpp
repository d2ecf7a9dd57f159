// The file exports on real files: BMP layout and sizes, the JPEG file as header plus frame,
// replacing (through links, keeping permissions), UTF-16 names, the error codes of failed
// creation, and a write that fails part-way leaving the old file whole and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image/jfif_header.h"
#include "talcore.h"

namespace {

namespace fs = std::filesystem;

// Saves pictures through the 8-bit and UTF-16 exports into a temporary folder made for each test,
// then reads the results back from disk. Pattern supplies the input bytes, Le32 decodes header
// fields, and Entries lists a folder so that a stray file shows up. Saves that must meet a size
// limit or missing permissions run through SaveInChild, which keeps those restrictions out of the
// test process. Expected sizes follow from 14 bytes before a BMP's contents, and from 452 bytes
// replacing the first 76 of a JPEG frame.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk when this
// returns. An existing file is truncated.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The top byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 36 B4 04 00 give 0x0004B436, which is 308278.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// The i / 256 term makes neighbouring 256-byte blocks differ, so data moved by a whole block is
// noticed. With seed 5, byte 0 is 0 and byte 256 is 1280 + 1, cut to 1.
std::vector<uint8_t> Pattern(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * seed + i / 256);
  return bytes;
}

// The pointer borrows the string's own storage, so the string must live until the export returns.
// A temporary built inside the call's argument does.
const uint16_t* Units(const std::u16string& text) {
  return reinterpret_cast<const uint16_t*>(text.c_str());
}

class FileWriters : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "talcore-writers-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// Runs a save in a child process and returns its code (-1 when the child did not end
// normally). A file-size limit makes a write fail part-way as a full disk does; the signal
// that would end the process for it is ignored. Root ignores permissions, so a child that must
// meet them drops to an unprivileged user.
struct ChildSetup {
  rlim_t fileSizeLimit = RLIM_INFINITY;
  bool unprivileged = false;
};
int32_t SaveInChild(ChildSetup limits, const std::function<int32_t()>& save) {
  // The child works on a copy of the parent's memory, so the captured paths and buffers stay valid
  // there, and its limit, signal setting and user vanish with it.
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    getrlimit(RLIMIT_FSIZE, &size);
    // Only the soft limit changes. It may not exceed the hard limit; if it does, setrlimit fails
    // and the child ends with 255 without saving.
    size.rlim_cur = limits.fileSizeLimit;
    // The group is dropped first, because after setuid the process would no longer have the right
    // to change it.
    const bool ready = setrlimit(RLIMIT_FSIZE, &size) == 0 &&
                       (!limits.unprivileged || (setgid(kNobody) == 0 && setuid(kNobody) == 0));
    // _exit ends the child without running the exit handlers and stream flushing inherited from
    // the parent. An exit status keeps only 8 bits, enough for the codes expected here, 5 and 223;
    // 255 means the setup failed.
    _exit(ready ? save() : 255);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Directory order is unspecified, hence the sort. Hidden names are listed as well, so a leftover
// working file cannot go unnoticed, but subfolders are not entered.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileWriters, BmpWithPaletteHeaderHasTheDocumentedLayout) {
  // 1064 bytes is a 40-byte info header plus 256 palette entries of 4 bytes. The file is then 14 +
  // 1064 + 307200 = 308278 bytes, with the pixels starting at 14 + 1064 = 1078.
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
  // 452 header bytes plus the 10000 - 76 = 9924 frame bytes that are kept.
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
  // The old content is longer than either new file, so any tail left behind would show in the
  // size: 14 + 100 = 114 for the BMP, then 452 + 200 - 76 = 576 for the JPEG.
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
  // The last character is two UTF-16 units but must become one four-byte sequence, F0 9F 98 80.
  // Converting each surrogate by itself would produce different bytes and so another file name.
  const std::string utf8 = "Iris_\xc3\xa9\xc3\xbc_\xe8\x99\x9f\xe7\xa2\xbc_\xf0\x9f\x98\x80";
  EXPECT_EQ(fs::file_size(dir_ / (utf8 + ".bmp")), 24u);
  EXPECT_EQ(fs::file_size(dir_ / (utf8 + ".jpg")), 456u);
}

TEST_F(FileWriters, FailedCreationReturnsItsCodeAndLeavesNoFile) {
  WriteText(dir_ / "plain", "a file, not a folder");
  fs::create_directory(dir_ / "folder");
  // 100 bytes satisfies the 76-byte minimum for a JPEG frame, so the same buffer serves all four
  // exports and only the path can make them fail.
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

TEST_F(FileWriters, WhatTheCallerMayNotWriteIsAccessDenied) {
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::others_read;
  // mkdtemp creates the folder for its owner alone. When the tests run as root, the child becomes
  // another user and could not even pass through it without this.
  fs::permissions(dir_, fs::perms::all);
  fs::create_directory(dir_ / "locked");
  WriteText(dir_ / "locked" / "old.jpg", "an older picture");
  // The execute bits let the child reach names inside the folder, while the missing write bits
  // stop it from adding or replacing any. The permissions are set last, since old.jpg has to be
  // written first.
  fs::permissions(dir_ / "locked", kReadOnly | fs::perms::owner_exec | fs::perms::others_exec);
  fs::create_directory(dir_ / "open");
  fs::permissions(dir_ / "open", fs::perms::all);
  // The caller's own files: one writable in a read-only folder, one read-only in a writable
  // folder.
  const fs::path readOnly = dir_ / "open" / "read-only.jpg";
  WriteText(readOnly, "an older picture");
  fs::permissions(readOnly, kReadOnly);
  // Under root the files are handed to the user the child switches to, so that they are the
  // caller's own and the refusal does not come from foreign ownership.
  if (geteuid() == 0) {
    for (const fs::path& file : {dir_ / "locked" / "old.jpg", readOnly}) {
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
  }

  const auto frame = Pattern(100, 3);
  struct Case {
    const char* what;
    fs::path path;
  } cases[] = {
      {"a new file in a read-only folder", dir_ / "locked" / "x.jpg"},
      // Replacing goes through the folder, so a writable file there cannot be kept whole.
      {"a file in a read-only folder", dir_ / "locked" / "old.jpg"},
      {"a read-only file in a writable folder", readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root has to switch user; anyone else already meets the permissions and has no right to
    // change identity.
    const int32_t code = SaveInChild({.unprivileged = geteuid() == 0}, [&] {
      return OcSaveJpgA(c.path.c_str(), frame.data(), frame.size());
    });
    EXPECT_EQ(code, 5);
  }
  EXPECT_EQ(Entries(dir_ / "locked"),
            std::vector<std::string>{(dir_ / "locked" / "old.jpg").string()});
  EXPECT_EQ(Entries(dir_ / "open"), std::vector<std::string>{readOnly.string()});
  // 16 is the length of "an older picture", so neither file was truncated or overwritten.
  EXPECT_EQ(fs::file_size(readOnly), 16u);
  EXPECT_EQ(fs::file_size(dir_ / "locked" / "old.jpg"), 16u);
}

TEST_F(FileWriters, UnusableArgumentsCreateNothing) {
  const std::string path = (dir_ / "never").string();
  const std::u16string name = fs::path(path).u16string();
  const auto bytes = Pattern(100, 3);
  // One name has a high surrogate followed by an ordinary letter, the other ends in a low
  // surrogate with nothing before it. Neither can be turned into UTF-8.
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

TEST_F(FileWriters, AFailedWriteLeavesTheOldFileAndItsLinkAsTheyWere) {
  fs::create_directory(dir_ / "pictures");
  const auto older = Pattern(100000, 7);
  const fs::path kept = dir_ / "pictures" / "keep.bmp";
  const fs::path link = dir_ / "link.bmp";
  std::ofstream(kept, std::ios::binary)
      .write(reinterpret_cast<const char*>(older.data()),
             static_cast<std::streamsize>(older.size()));
  // The link text is relative, so it resolves from the link's own folder. The tests compare this
  // text later, which would reveal a link rewritten to an absolute path.
  fs::create_symlink("pictures/keep.bmp", link);
  // Both folders are recorded, because a working file could be left beside the link or beside its
  // target.
  const auto entries = Entries(dir_);
  const auto pictureEntries = Entries(dir_ / "pictures");

  // Both formats exceed the 4096-byte limit, with 14 + 20000 and 452 + 19924 bytes, so the write
  // starts and then fails part-way.
  const auto pixels = Pattern(20000, 3);
  struct Case {
    const char* what;
    fs::path path;
  } cases[] = {
      {"an existing file", kept},
      {"a link to an existing file", link},
      {"a new name", dir_ / "new.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.path.string();
    const std::u16string name = c.path.u16string();
    const int32_t codes[] = {
        SaveInChild(
            {.fileSizeLimit = 4096},
            [&] { return OcSaveBmpA(path.c_str(), pixels.data(), pixels.size(), nullptr, 0); }),
        SaveInChild(
            {.fileSizeLimit = 4096},
            [&] { return OcSaveBmpW(Units(name), pixels.data(), pixels.size(), nullptr, 0); }),
        SaveInChild({.fileSizeLimit = 4096},
                    [&] { return OcSaveJpgA(path.c_str(), pixels.data(), pixels.size()); }),
        SaveInChild({.fileSizeLimit = 4096},
                    [&] { return OcSaveJpgW(Units(name), pixels.data(), pixels.size()); }),
    };
    for (const int32_t code : codes) EXPECT_EQ(code, 223);
    // Checked after all four exports have failed, and again for the new name, where the unchanged
    // listing also proves that new.bmp does not exist.
    EXPECT_EQ(ReadFile(kept), older);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "pictures/keep.bmp");
    EXPECT_EQ(Entries(dir_), entries);
    EXPECT_EQ(Entries(dir_ / "pictures"), pictureEntries);
  }
}

TEST_F(FileWriters, ReplacingKeepsTheLinkAndThePermissions) {
  fs::create_directory(dir_ / "pictures");
  const fs::path target = dir_ / "pictures" / "keep.jpg";
  const fs::path link = dir_ / "link.jpg";
  WriteText(target, "an older picture");
  // These are mode 0640. Under the common umask of 022 a newly created file would get 0644, so
  // permissions that were not carried over would be seen.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(target, link);

  const auto frame = Pattern(1000, 5);
  ASSERT_EQ(OcSaveJpgA(link.c_str(), frame.data(), frame.size()), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  // 452 + 1000 - 76 bytes, found at the target's path, so the save went through the link.
  EXPECT_EQ(fs::file_size(target), 1376u);
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file gets what a plain create gives: 0666 less the umask.
  const mode_t oldMask = umask(027);
  const int32_t code = OcSaveJpgA((dir_ / "new.jpg").c_str(), frame.data(), frame.size());
  umask(oldMask);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fs::status(dir_ / "new.jpg").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Saving through the link must leave nothing beside the target either.
  EXPECT_EQ(Entries(dir_ / "pictures"), std::vector<std::string>{target.string()});
}

// A pipe (or a device) under the name is written as it is, never replaced by a file.
TEST_F(FileWriters, APipeIsWrittenNotReplaced) {
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The read end is opened first so that the save finds a reader and does not wait for one.
  // O_NONBLOCK lets this open return although no writer exists yet.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto pixels = Pattern(100, 3);
  EXPECT_EQ(OcSaveBmpA(pipe.c_str(), pixels.data(), pixels.size(), nullptr, 0), 0);
  // Larger than the expected 14 + 100 = 114 bytes, so surplus output would raise the count. So
  // small a picture fits in the pipe's buffer, which lets the save finish before anything is read.
  uint8_t received[200];
  EXPECT_EQ(read(reader, received, sizeof received), 114);
  close(reader);
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{pipe.string()});
}

}  // namespace
