#include "gui/MessageBox.h"

#include <gtest/gtest.h>

#include "gui/ModalWatcher.h"

namespace tambrel::gui {
namespace {

using cleaning::MessageIcon;
using testing::ModalWatcher;

TEST(MessageBoxPort, ShowsOneModalBoxWithOnlyAnOkButton) {
  ModalWatcher watcher;
  MessageBoxPort port;
  port.Show("Limpeza concluida!", "", MessageIcon::kInformation);
  port.Show("Atenção!", "Erro", MessageIcon::kError);

  ASSERT_EQ(watcher.boxes().size(), 2u);
  EXPECT_EQ(watcher.unexpected(), 0);
  const testing::SeenBox& done = watcher.boxes()[0];
  EXPECT_EQ(done.text, QStringLiteral("Limpeza concluida!"));
  EXPECT_EQ(done.title, QString());
  EXPECT_EQ(done.icon, QMessageBox::Information);
  EXPECT_EQ(done.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(done.button_count, 1);
  EXPECT_EQ(done.modality, Qt::ApplicationModal);
  const testing::SeenBox& failed = watcher.boxes()[1];
  EXPECT_EQ(failed.text, QString::fromUtf8("Atenção!"));
  EXPECT_EQ(failed.title, QStringLiteral("Erro"));
  EXPECT_EQ(failed.icon, QMessageBox::Critical);
}

TEST(MessageBoxPort, ShowsMarkupInAFileNameAsTyped) {
  ModalWatcher watcher;
  MessageBoxPort port;
  port.Show("Arquivo \"<b>x</b>\" não encontrado!", "", MessageIcon::kError);
  ASSERT_EQ(watcher.boxes().size(), 1u);
  EXPECT_EQ(watcher.boxes()[0].text_format, Qt::PlainText);
  EXPECT_EQ(watcher.boxes()[0].text, QString::fromUtf8("Arquivo \"<b>x</b>\" não encontrado!"));
}

}  // namespace
}  // namespace tambrel::gui
