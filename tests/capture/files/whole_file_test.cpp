// The whole-file writer on real files: a write that fails part-way leaves the old file and no
// temporary, a link at the name is replaced and not written through, a folder or pipe there is
// refused untouched, and its codes are the library's.
#include "files/whole_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "files/file_errors.h"
#include "image_files.h"

namespace capture {
namespace {

const std::vector<uint8_t> kOlder = {'o', 'l', 'd'};

void WriteOlder(const std::string& path) {
  std::ofstream(path, std::ios::binary).write("old", 3);
}

// The writer in a child process whose files may not grow past `limit` bytes.
int32_t WriteInChild(const std::string& path, const std::vector<uint8_t>& bytes, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = limit;
    _exit(setrlimit(RLIMIT_FSIZE, &size) == 0 ? WriteWholeFile(path, bytes) : 255);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(WholeFileTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporary) {
  testing::TempCurrentDir dir;
  WriteOlder("kept.iir");
  const std::vector<uint8_t> bytes(100000, 7);
  EXPECT_EQ(WriteInChild("kept.iir", bytes, 4096), 223);  // the library's "file too large"
  EXPECT_EQ(WriteInChild("new.iir", bytes, 4096), 223);
  EXPECT_EQ(testsupport::ReadWholeFile("kept.iir"), kOlder);
  EXPECT_EQ(testing::FilesHere(), std::vector<std::string>{"kept.iir"});

  EXPECT_EQ(WriteWholeFile("kept.iir", bytes), kFileWritten);
  EXPECT_EQ(testsupport::ReadWholeFile("kept.iir"), bytes);
  EXPECT_EQ(WriteWholeFile("empty.raw", {}), kFileWritten);
  EXPECT_EQ(std::filesystem::file_size("empty.raw"), 0u);
  EXPECT_EQ(testing::FilesHere(), (std::vector<std::string>{"empty.raw", "kept.iir"}));
}

TEST(WholeFileTest, ReplacesTheNameItselfAndRefusesWhatIsNoFile) {
  testing::TempCurrentDir dir;
  WriteOlder("outside");
  std::filesystem::create_symlink("outside", "link.jp2");
  std::filesystem::create_directory("folder.jp2");
  ASSERT_EQ(mkfifo("pipe.jp2", 0600), 0);
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};

  EXPECT_EQ(WriteWholeFile("link.jp2", bytes), kFileWritten);
  EXPECT_FALSE(std::filesystem::is_symlink("link.jp2"));
  EXPECT_EQ(testsupport::ReadWholeFile("link.jp2"), bytes);
  EXPECT_EQ(testsupport::ReadWholeFile("outside"), kOlder) << "written through the link";
  EXPECT_EQ(WriteWholeFile("folder.jp2", bytes), kFileAccessDenied);
  EXPECT_EQ(WriteWholeFile("pipe.jp2", bytes), kFileAccessDenied);  // no reader: would block
  EXPECT_EQ(WriteWholeFile("missing/x.jp2", bytes), 3);
  EXPECT_EQ(testing::FilesHere(),
            (std::vector<std::string>{"folder.jp2", "link.jp2", "outside", "pipe.jp2"}));
}

}  // namespace
}  // namespace capture
