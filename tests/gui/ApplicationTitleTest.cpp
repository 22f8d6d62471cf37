/*
 * Checks how a program path turns into a title: the text after the last slash, cut at its first
 * full stop, its first character kept as it is and the rest in lower case. A table of paths covers
 * the rule itself, and one last test asks the running application object for its own title.
 */
#include "gui/ApplicationTitle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "gui/TApplication.h"

namespace tambrel::gui {
namespace {

struct TitleCase {
  const char* path;
  const char* title;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FileNameCutAtFirstFullStopFirstCharacterKept) {
  EXPECT_EQ(ApplicationTitle(QString::fromUtf8(GetParam().path)),
            QString::fromUtf8(GetParam().title));
}

// Only the file name counts: in /opt/x.d/Tambrel.Clean.exe the folder's full stop cuts nothing.
INSTANTIATE_TEST_SUITE_P(Paths, ApplicationTitleTest,
                         ::testing::Values(TitleCase{"/usr/lib/tambrel/tambrel", "tambrel"},
                                           TitleCase{"/opt/x/TAMBREL.bin", "Tambrel"},
                                           TitleCase{"/opt/x.d/Tambrel.Clean.exe", "Tambrel"},
                                           TitleCase{"tAMBREL", "tambrel"},
                                           TitleCase{"/a/ÉCOLE.exe", "École"},
                                           TitleCase{"/a/.hidden", ""}, TitleCase{"/a/b/", ""},
                                           TitleCase{"", ""}));

TEST(ApplicationTitle, TheRunningProgramsTitleComesFromItsExecutable) {
  // The cast gives null unless main built a TApplication before the tests ran.
  const auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(application->Title(), QStringLiteral("tambrel_gui_tests"));
}

}  // namespace
}  // namespace tambrel::gui
