#include "gui/MessageBox.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <iostream>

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

  // Fatal, because both entries are indexed below; they stand in the order of the Show calls.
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
  // Under Qt's automatic format the tags could be taken as markup and vanish from the name.
  EXPECT_EQ(watcher.boxes()[0].text_format, Qt::PlainText);
  EXPECT_EQ(watcher.boxes()[0].text, QString::fromUtf8("Arquivo \"<b>x</b>\" não encontrado!"));
}

// What a box showed of its text: its place against the screen's work area,
// and its label's, as seen while it was open.
struct ShownBox {
  QRect box;        // the box with its frame, on the screen
  QRect work_area;  // the screen's available geometry
  int label_width = 0;
  int label_height = 0;
  int needed_width = 0;   // the widest line of the label's text, wrapped as drawn
  int needed_height = 0;  // the label's text wrapped at its width
  QString label_text;
  QString copied;  // the clipboard after Ctrl+C in the box
};

ShownBox Inspect(QMessageBox& box) {
  ShownBox shown;
  shown.box = box.frameGeometry();
  shown.work_area = box.screen()->availableGeometry();
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr) {
    ADD_FAILURE() << "the box has no text label";
    return shown;
  }
  shown.label_text = label->text();
  const QRect inside = label->contentsRect();
  shown.label_width = inside.width();
  shown.label_height = inside.height();
  const QRect needed =
      QFontMetrics(label->font())
          .boundingRect(QRect(0, 0, inside.width(), 1 << 20),
                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
  shown.needed_width = needed.width();
  shown.needed_height = needed.height();
  QGuiApplication::clipboard()->clear();
  QTest::keySequence(&box, QKeySequence::Copy);
  shown.copied = QGuiApplication::clipboard()->text();
  return shown;
}

TEST(MessageBoxPort, ALongNameWithoutBlanksWrapsInsideTheWorkArea) {
  // No blank and no folder separator anywhere in the name: a break must
  // come inside it.
  QString name;
  for (int i = 0; i < 300; ++i) name += QChar(u'a' + i % 26);
  const QString text =
      QString::fromUtf8("Arquivo \"") + name + QString::fromUtf8("\" não encontrado!");
  ModalWatcher watcher;
  std::vector<ShownBox> shown;
  watcher.InspectBoxes([&shown](QMessageBox& box) { shown.push_back(Inspect(box)); });
  MessageBoxPort port;
  port.Show(text.toStdString(), "", MessageIcon::kError);

  ASSERT_EQ(shown.size(), 1u);
  const ShownBox& seen = shown[0];
  std::cout << "box " << seen.box.width() << "x" << seen.box.height() << " in "
            << seen.work_area.width() << "x" << seen.work_area.height() << "; label "
            << seen.label_width << "x" << seen.label_height << ", its text " << seen.needed_width
            << "x" << seen.needed_height << "\n";
  EXPECT_TRUE(seen.work_area.contains(seen.box));
  EXPECT_LE(seen.needed_width, seen.label_width);
  EXPECT_LE(seen.needed_height, seen.label_height);
  // The break opportunities are invisible, and the only change to the text.
  EXPECT_EQ(QString(seen.label_text).remove(QChar(0x200B)), text);
  EXPECT_GT(seen.label_text.size(), text.size());
  // Copying the box copies the text as it was given.
  EXPECT_TRUE(seen.copied.contains(text)) << "copied: [" << seen.copied.toStdString() << "]";
  EXPECT_FALSE(seen.copied.contains(QChar(0x200B)));
}

TEST(MessageBoxPort, ANameThatFitsALineKeepsItsTextUnbroken) {
  // Blanks and folder separators are where the lines break; a name that
  // has them, or that fits a line, gets nothing added.
  struct Case {
    const char* what;
    QString text;
  };
  QString folders = QStringLiteral("Arquivo \"");
  for (int i = 0; i < 30; ++i) folders += QStringLiteral("/pasta%1").arg(i);
  folders += QStringLiteral("\" não encontrado!");
  const Case cases[] = {
      {"short", QStringLiteral("Arquivo \"mapa.kxm\" não encontrado!")},
      {"long, with folders", folders},
      {"long, with blanks", QStringLiteral("palavra ").repeated(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModalWatcher watcher;
    std::vector<ShownBox> shown;
    watcher.InspectBoxes([&shown](QMessageBox& box) { shown.push_back(Inspect(box)); });
    MessageBoxPort port;
    port.Show(c.text.toStdString(), "", MessageIcon::kInformation);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label_text, c.text);
    EXPECT_TRUE(shown[0].work_area.contains(shown[0].box));
    EXPECT_LE(shown[0].needed_width, shown[0].label_width);
    EXPECT_LE(shown[0].needed_height, shown[0].label_height);
  }
}

}  // namespace
}  // namespace tambrel::gui
