#include "win32/FolderOfPath.h"

#include <gtest/gtest.h>

namespace tambrel::win32 {
namespace {

struct FolderCase {
  const wchar_t* path;
  const wchar_t* folder;
};

class FolderOfPathTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfPathTest, KeepsEverythingUpToTheLastSeparator) {
  EXPECT_EQ(FolderOfPath(GetParam().path), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderOfPathTest,
    ::testing::Values(
        FolderCase{L"C:\\Jogo\\fase1.kxm", L"C:\\Jogo\\"},
        // A drive's root keeps its backslash: without it, "C:" would name
        // the drive's own current folder.
        FolderCase{L"C:\\fase1.kxm", L"C:\\"},
        // Dots in folders, names without extension, blanks and characters
        // beyond the code pages stay as they are.
        FolderCase{L"C:\\Jogo v1.2\\mapas\\fase1", L"C:\\Jogo v1.2\\mapas\\"},
        FolderCase{L"Z:\\tmp\\c\u00e9u \u263c\\luzes.kxd", L"Z:\\tmp\\c\u00e9u \u263c\\"},
        // A share, and slashes, which the file functions take as backslashes.
        FolderCase{L"\\\\servidor\\jogos\\fase1.kxm", L"\\\\servidor\\jogos\\"},
        FolderCase{L"C:/Jogo/fase1.kxm", L"C:/Jogo/"},
        FolderCase{L"C:\\Jogo/mapas\\fase1.kxm", L"C:\\Jogo/mapas\\"}));

TEST(FolderOfPath, IsEmptyWithoutASeparator) {
  EXPECT_EQ(FolderOfPath(L""), L"");
  EXPECT_EQ(FolderOfPath(L"fase1.kxm"), L"");
  EXPECT_EQ(FolderOfPath(L"C:fase1.kxm"), L"");
}

}  // namespace
}  // namespace tambrel::win32
