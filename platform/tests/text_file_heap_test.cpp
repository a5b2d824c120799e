// DOS text files and the console use no heap per line or per character: a copy of many lines of
// every kind, counted by the linked counting heap.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"
#include "tests/support/heap_count.h"

namespace rztest {
namespace {

TEST_F(TextFileTest, CopyAndConsoleOutputUseNoHeap) {
  if (!rztest::HeapCountingWorks())
    GTEST_SKIP() << "the heap is not counted under AddressSanitizer";
  std::string input;
  unsigned state = 7;
  const char* ends[] = {"\r\n", "\r", "\n", "\n\r"};
  for (int line = 0; line < 20000; ++line) {
    state = state * 1103515245u + 12345u;
    size_t length = (state >> 8) % (line % 97 == 0 ? 20000 : 300);
    input.append(length, static_cast<char>('A' + line % 26));
    input += ends[(state >> 4) % 4];
  }
  input += std::string(300000, 'W') + "\r\nlast";
  WriteBytes("VBBS.BAS", input);

  // The counter does see the heap: malloc, operator new, and the C library's own use.
  rztest::HeapCountStart();
  void* volatile probe = malloc(100);
  free(probe);
  int* volatile object = new int(5);
  delete object;
  const rztest::HeapCalls probed = rztest::HeapCountStop();
  ASSERT_EQ(probed.Allocations, 2);
  ASSERT_EQ(probed.Releases, 2);
  rztest::HeapCountStart();
  closedir(opendir("."));
  const rztest::HeapCalls probedLibrary = rztest::HeapCountStop();
  ASSERT_GE(probedLibrary.Allocations, 1);
  ASSERT_EQ(probedLibrary.Releases, probedLibrary.Allocations);

  rztest::HeapCountStart();
  bool opened = TextOpenRead(InFile, "vbbs.bas");  // found by its case variant
  TextCreate(OutFile, "vbbs.qv");
  const rztest::HeapCalls atOpen = rztest::HeapCallsSoFar();
  CopyLines(InFile, OutFile);
  TextClose(InFile);
  TextClose(OutFile);
  const rztest::HeapCalls atCopy = rztest::HeapCallsSoFar();
  ConsoleReset();
  for (int i = 0; i < 5000; ++i) {
    ConsoleWriteChar(
        static_cast<unsigned char>(i % 7 == 0 ? 13 : (i % 11 == 0 ? 10 : 32 + i % 200)));
  }
  ConsoleWriteLineEnd();
  const rztest::HeapCalls atConsole = rztest::HeapCountStop();

  ASSERT_TRUE(opened);
  EXPECT_FALSE(RuntimeErrorPending());
  // An open by a case variant may read the directory through a stream, given back at once.
  EXPECT_LE(atOpen.Allocations, 4);
  EXPECT_EQ(atOpen.Releases, atOpen.Allocations);
  EXPECT_EQ(atCopy.Allocations - atOpen.Allocations, 0);
  EXPECT_EQ(atCopy.Releases - atOpen.Releases, 0);
  EXPECT_EQ(atConsole.Allocations - atCopy.Allocations, 0);
  EXPECT_EQ(atConsole.Releases - atCopy.Releases, 0);
  EXPECT_GT(FileSize("vbbs.qv"), 300000);
}

}  // namespace
}  // namespace rztest
