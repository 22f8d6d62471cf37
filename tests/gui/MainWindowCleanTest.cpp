// "Limpar": the window hands the clean its inputs, its boxes, its dialog's
// file name and its datasets.

#include <filesystem>

#include "gui/MainWindowFixture.h"

namespace tambrel::testing {
namespace {

// The tests compare box texts character for character, so these must match the window's wording,
// accents included.
const QString kDone = QStringLiteral("Limpeza concluida!");
const QString kFailed = QString::fromUtf8(
    "Atenção! Não foi possivel limpar o arquivo, verifique se o formato "
    "está correto!");

// True for folders as well as files.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

using MainWindowCleanTest = MainWindowTest;

// Nothing is typed first, so the clean receives the empty text of the untouched field.
TEST_F(MainWindowCleanTest, LimparRightAfterStartReportsTheEmptyNameAsNotFound) {
  ClickLimpar();
  // Stops the test here if no box appeared, because the next line indexes the first one.
  ASSERT_EQ(watcher_.boxes().size(), 1u);
  const SeenBox& box = watcher_.boxes()[0];
  EXPECT_EQ(box.text, QString::fromUtf8("Arquivo \"\" não encontrado!"));
  EXPECT_EQ(box.title, QString());
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.button_count, 1);
  EXPECT_EQ(box.modality, Qt::ApplicationModal);
  EXPECT_EQ(box.owner, &form_);
  // The clean stopped at its test: the dialog's file name was not touched.
  EXPECT_EQ(form_.OpenDialog1.FileName(), "");
  EXPECT_EQ(watcher_.unexpected(), 0);
}

TEST_F(MainWindowCleanTest, CleansTheNamedFileWithTheChosenFormat) {
  // Works on a copy in the test's folder, since the clean rewrites the file in place and the
  // shipped template must stay unchanged.
  const std::string file = folder_.Join("Light.kxd");
  const std::string original = ReadBytes(ShippedTemplate("Light.kxd"));
  WriteBytes(file, original);
  TypeFileName(QString::fromStdString(file));
  ChooseFormat(14);
  // Confirms that the choice reached the radio group, so a later failure points to the clean and
  // not to the setup.
  ASSERT_EQ(form_.RadioGroup1->ItemIndex(), 14);

  ClickLimpar();

  ASSERT_EQ(watcher_.boxes().size(), 1u);
  EXPECT_EQ(watcher_.boxes()[0].text, kDone);
  EXPECT_EQ(watcher_.boxes()[0].title, QString());
  EXPECT_EQ(watcher_.boxes()[0].icon, QMessageBox::Information);
  // The backup's name is the full file name plus .bkp, here Light.kxd.bkp, and it holds the bytes
  // from before the clean.
  EXPECT_EQ(ReadBytes(file + ".bkp"), original);
  EXPECT_TRUE(Exists(file));
  EXPECT_EQ(form_.OpenDialog1.FileName(), file);
  // Both datasets must be closed again once the clean is over; the failure test below asks the
  // same.
  EXPECT_FALSE(form_.CDSLeitura.Active());
  EXPECT_FALSE(form_.CDSGravacao.Active());
  // The window itself is as it was: the field keeps its text.
  EXPECT_EQ(form_.Edit1->text().toStdString(), file);
}

TEST_F(MainWindowCleanTest, TheChosenFormatPicksTheTemplate) {
  // A file with no records comes out as the chosen format's template.
  const std::string file = folder_.Join("Light.kxd");
  // The content and the name both say Light while the chosen index is 5, so a Skybox result can
  // only come from the radio group's choice.
  WriteBytes(file, ReadBytes(ShippedTemplate("Light.kxd")));
  form_.Edit1->setText(QString::fromStdString(file));
  ChooseFormat(5);

  ClickLimpar();

  ASSERT_EQ(watcher_.boxes().size(), 1u);
  EXPECT_EQ(watcher_.boxes()[0].text, kDone);
  EXPECT_EQ(ReadBytes(file), ReadBytes(ShippedTemplate("Skybox.kxd")));
}

// The text cannot be read as a data packet, so the clean fails after the file has been found.
// Unlike the not-found and success boxes, this one carries a title.
TEST_F(MainWindowCleanTest, AFailedCleanLeavesTheFileAsItWas) {
  const std::string file = folder_.Join("broken.kxd");
  WriteBytes(file, "not a data packet");
  form_.Edit1->setText(QString::fromStdString(file));
  ChooseFormat(14);

  ClickLimpar();

  ASSERT_EQ(watcher_.boxes().size(), 1u);
  EXPECT_EQ(watcher_.boxes()[0].text, kFailed);
  EXPECT_EQ(watcher_.boxes()[0].title, QStringLiteral("Erro"));
  EXPECT_EQ(watcher_.boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(ReadBytes(file), "not a data packet");
  // A failed clean must leave no backup behind either.
  EXPECT_FALSE(Exists(file + ".bkp"));
  EXPECT_FALSE(form_.CDSLeitura.Active());
  EXPECT_FALSE(form_.CDSGravacao.Active());
}

// The path exists, so a plain existence test would let it through; the check has to tell files
// from folders. No format is chosen, as the clean stops before it matters.
TEST_F(MainWindowCleanTest, AFolderIsNotFoundAndNothingIsTouched) {
  form_.Edit1->setText(QString::fromStdString(folder_.path()));
  ClickLimpar();
  ASSERT_EQ(watcher_.boxes().size(), 1u);
  EXPECT_EQ(watcher_.boxes()[0].text.toStdString(),
            "Arquivo \"" + folder_.path() + "\" não encontrado!");
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

}  // namespace
}  // namespace tambrel::testing
