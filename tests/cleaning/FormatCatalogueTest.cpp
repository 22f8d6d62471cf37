/*
 * Pins down the format table and the way a format's index becomes the path of its template file.
 * The table tests compare each row with a literal list and check how caption, template name and
 * index fit together. The path tests first take the joining rule alone, on made-up executable
 * paths, and then the whole lookup, which asks the file system where the running program is.
 * Callers store or pass formats as plain indices, so a reordered row counts as a failure here even
 * when its contents are right.
 */
#include "cleaning/FormatCatalogue.h"

#include <climits>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {
namespace {

TEST(FormatCatalogueTest, RowsInIndexOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"Mapa (*.kxm)", "Mapa.kxm"},
      {"Materiais (*.kxd)", "Material.kxd"},
      {"Tree (*.kxd)", "Tree.kxd"},
      {"WaterPlane (*.kxd)", "WaterPlane.kxd"},
      {"AnimObjects (*.kxd)", "AnimObjects.kxd"},
      {"Skybox (*.kxd)", "Skybox.kxd"},
      {"RayEffects (*.kxd)", "RayEffects.kxd"},
      {"Project (*.kxp)", "Project.kxp"},
      {"Objeto (*.kxd)", "Objeto.kxd"},
      {"MD3Actors (*.kxd)", "MD3Actors.kxd"},
      {"MapIndex (*.kxi)", "MapIndex.kxi"},
      {"MainChar (*.kxd)", "MainChar.kxd"},
      {"MainCharMD3 (*.kxd)", "MainCharMD3.kxd"},
      {"MainCamera (*.kxd)", "MainCamera.kxd"},
      {"Light (*.kxd)", "Light.kxd"},
      {"HeightMap (*.kxd)", "HeightMap.kxd"},
      {"FireEfects (*.kxd)", "FireEfects.kxd"},
      {"Camera (*.kxd)", "Camera.kxd"},
      {"Audio (*.kxd)", "Audio.kxd"},
      {"MainCharWeapons (*.kxd)", "MainCharWeapons.kxd"},
      {"Language (*.xml)", "lang.xml"},
      {"MainCharSMD (*.kxd)", "MainCharSMD.kxd"},
  };
  // A row added to or dropped from the catalogue stops the build here, so the loop below cannot
  // read past the end of this list.
  static_assert(std::size(expected) == kFormatCount);
  // Fatal, because the loop indexes AllFormats() directly and a shorter table would be read out of
  // bounds.
  ASSERT_EQ(AllFormats().size(), std::size(expected));
  for (int i = 0; i < kFormatCount; ++i) {
    std::optional<FormatRow> row = FindFormat(i);
    ASSERT_TRUE(row.has_value()) << i;
    EXPECT_EQ(row->caption, expected[i].first) << i;
    EXPECT_EQ(row->template_file, expected[i].second) << i;
    EXPECT_EQ(AllFormats()[static_cast<size_t>(i)].caption, row->caption) << i;
  }
}

TEST(FormatCatalogueTest, TemplateExtensionMatchesTheCaptionPattern) {
  for (const FormatRow& row : AllFormats()) {
    // "Name (*.ext)": the extension sits between "(*" and the closing ")".
    const size_t open = row.caption.find("(*");
    ASSERT_NE(open, std::string_view::npos) << row.caption;
    // The 3 takes off the two characters of "(*" and the closing bracket. "Mapa (*.kxm)" has 12
    // characters with "(*" at 5, so substr(7, 4) gives ".kxm".
    const std::string_view extension = row.caption.substr(open + 2, row.caption.size() - open - 3);
    EXPECT_TRUE(extension.starts_with(".")) << row.caption;
    EXPECT_TRUE(row.template_file.ends_with(extension)) << row.caption;
  }
}

TEST(FormatCatalogueTest, IndicesWithoutARow) {
  // Both edges of the valid range and both ends of int: kFormatCount is the first index past the
  // last row, and negative values other than kNoFormat must find nothing either.
  for (int index : {kNoFormat, -2, kFormatCount, kFormatCount + 1, 1000, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(FindFormat(index).has_value()) << index;
  }
}

// The expected paths keep everything up to and including the last separator, then add Data and the
// template name. So "C:/jogo/" keeps its slash before a backslash, "D:" gains none, dots in folder
// names cut nothing, and a bare program name gives a relative path.
TEST(FormatCatalogueTest, PathRuleTakesTheExecutablesFolder) {
  struct Case {
    const char* executable;
    const char* template_file;
    const char* expected;
  } cases[] = {
#ifdef _WIN32
      // The folder ends at the last backslash, slash or drive colon.
      {"C:\\Ferramentas\\Tambrel.exe", "Skybox.kxd", "C:\\Ferramentas\\Data\\Skybox.kxd"},
      {"C:\\Tambrel.exe", "Mapa.kxm", "C:\\Data\\Mapa.kxm"},
      {"C:\\a.b\\c.d\\tambrel.bin", "lang.xml", "C:\\a.b\\c.d\\Data\\lang.xml"},
      {"C:/jogo/tambrel.exe", "Light.kxd", "C:/jogo/Data\\Light.kxd"},
      {"D:tambrel.exe", "Audio.kxd", "D:Data\\Audio.kxd"},
      {"tambrel.exe", "Mapa.kxm", "Data\\Mapa.kxm"},
#else
      {"/opt/ferramentas/tambrel", "Skybox.kxd", "/opt/ferramentas/Data/Skybox.kxd"},
      {"/tambrel", "Mapa.kxm", "/Data/Mapa.kxm"},
      {"/a.b/c.d/tambrel.bin", "lang.xml", "/a.b/c.d/Data/lang.xml"},
      {"tambrel", "Mapa.kxm", "Data/Mapa.kxm"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TemplatePathBeside(c.executable, c.template_file), c.expected) << c.executable;
  }
}

#ifdef _WIN32
constexpr char kSeparator[] = "\\";
#else
constexpr char kSeparator[] = "/";
#endif

TEST(FormatCatalogueTest, TemplatePathUsesTheTemplateNameNotTheCaption) {
  SystemFileSystem fs;
  std::string executable;
  ASSERT_OK(fs.ExecutablePath(&executable));
  const std::string folder = std::filesystem::path(executable).parent_path().string();

  std::string path;
  // Row 1 is captioned Materiais but its file is Material.kxd, and row 20 is Language with
  // lang.xml, so a path built from the caption would fail on both.
  ASSERT_OK(TemplatePath(fs, 1, &path));
  EXPECT_EQ(path, folder + kSeparator + "Data" + kSeparator + "Material.kxd");
  ASSERT_OK(TemplatePath(fs, 20, &path));
  EXPECT_EQ(path, folder + kSeparator + "Data" + kSeparator + "lang.xml");
  ASSERT_OK(TemplatePath(fs, 0, &path));
  EXPECT_EQ(path, folder + kSeparator + "Data" + kSeparator + "Mapa.kxm");
}

TEST(FormatCatalogueTest, TemplatePathDoesNotDependOnTheCurrentFolder) {
  SystemFileSystem fs;
  std::string before;
  ASSERT_OK(TemplatePath(fs, 5, &before));

  testing::TempFolder elsewhere;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  std::string after;
  Status status = TemplatePath(fs, 5, &after);
  // The folder is put back before any assertion, since a failing ASSERT_OK returns at once and
  // would leave later tests running in the temporary folder.
  std::filesystem::current_path(saved);

  ASSERT_OK(status);
  EXPECT_EQ(after, before);
#ifdef _WIN32
  // Two equal relative paths would also pass the comparison above, so the path must be absolute
  // too: a drive letter, then a colon and a backslash.
  EXPECT_EQ(after.substr(1, 2), ":\\") << after;
#else
  EXPECT_EQ(after.front(), '/');
#endif
}

TEST(FormatCatalogueTest, TemplatePathFailuresLeaveThePathAlone) {
  SystemFileSystem real;
  std::string path = "unchanged";
  Status status = TemplatePath(real, kNoFormat, &path);
  EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(TemplatePath(real, kFormatCount, &path).code(), Status::Code::kInvalidArgument);

  testing::FaultInjectingFileSystem failing(real);
  // Index 3 is a valid row, so the failure can only come from the file system, whose first call is
  // made to fail. The path must still hold the text set at the top.
  failing.FailAt(1, testing::FaultInjectingFileSystem::Mode::kTransient);
  EXPECT_FALSE(TemplatePath(failing, 3, &path).ok());
  EXPECT_EQ(path, "unchanged");
}

// The build puts the templates beside every program it makes, this one too.
TEST(FormatCatalogueTest, EveryTemplateStandsBesideTheTestProgram) {
  SystemFileSystem fs;
  for (int i = 0; i < kFormatCount; ++i) {
    std::string path;
    ASSERT_OK(TemplatePath(fs, i, &path));
    EXPECT_TRUE(fs.FileExists(path)) << path;
  }
}

}  // namespace
}  // namespace tambrel::cleaning
