#include "gui/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>

namespace tambrel::gui {
namespace {

// An invisible break opportunity: the line may end there, and nothing shows.
constexpr char16_t kZeroWidthSpace = u'\u200B';

// The window a box stands over: the active one, else the first visible
// window, else none (the box is then a window of its own).
QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup &&
        widget->windowType() != Qt::ToolTip) {
      return widget;
    }
  }
  return nullptr;
}

// Where a line may end without a break opportunity of its own: after a
// blank or a folder separator.
bool EndsAWord(QChar c) { return c.isSpace() || c == u'/'; }

// `word` with a break opportunity between any two of its characters (never
// inside one that is made of several code points, such as a letter and its
// accent).
QString BreakableAnywhere(const QString& word) {
  QString broken;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
  qsizetype start = 0;
  while (graphemes.toNextBoundary() >= 0) {
    const qsizetype end = graphemes.position();
    if (start > 0) broken += kZeroWidthSpace;
    broken += word.mid(start, end - start);
    start = end;
  }
  return broken;
}

// `text` with break opportunities added inside every word (a run between
// blanks and folder separators) wider than `line_width` in `metrics`, the
// only ones where the box's word wrap would find no place to end a line.
// Narrower words are left whole: they move to the next line as a whole.
QString WithBreaksInLongWords(const QString& text, const QFontMetrics& metrics, int line_width) {
  QString result;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && !EndsAWord(text[end])) ++end;
    const QString word = text.mid(start, end - start);
    result += metrics.horizontalAdvance(word) > line_width ? BreakableAnywhere(word) : word;
    if (end < text.size()) result += text[end];
    start = end + 1;
  }
  return result;
}

// The system's message box, over `text` as given even where it shows it with
// break opportunities added: copying the box (Ctrl+C) copies `text`.
class TextBox final : public QMessageBox {
 public:
  TextBox(QWidget* owner, const QString& text) : QMessageBox(owner), text_(text) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event == QKeySequence::Copy) {
      QApplication::clipboard()->setText(text_);
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

 private:
  const QString text_;
};

// The widest line the box's text is given: what is left of half the work
// area's width (and at most 500 pixels, where the box starts to wrap) once
// the icon and the margins around it and the text are taken off. A word
// wider than that would make the box grow, up to and past the screen's edge;
// a wider box than this would only make longer lines.
int LineWidth(const QMessageBox& box) {
  const QScreen* screen = box.screen();
  const int work_width = screen != nullptr ? screen->availableGeometry().width() : 800;
  const QStyle& style = *box.style();
  const int icon = style.pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  const int margin = style.pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box);
  const int spacing = style.pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &box);
  const int around = icon + 4 * std::max(margin, 0) + 4 * std::max(spacing, 0);
  return std::max(std::min(work_width / 2, 500) - around, 1);
}

}  // namespace

void ShowMessageBox(const QString& text, const QString& caption, cleaning::MessageIcon icon) {
  TextBox box(BoxOwner(), text);
  box.setIcon(icon == cleaning::MessageIcon::kError ? QMessageBox::Critical
                                                    : QMessageBox::Information);
  box.setWindowTitle(caption);
  // A file name in a message must show as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  // The box wraps its text at blanks and folder separators only; a longer
  // name without them (a file name may have none) needs places of its own
  // to break, or the box grows past the screen and cuts it. Invisible ones
  // keep the text the user reads the same.
  box.setText(WithBreaksInLongWords(text, QFontMetrics(box.font()), LineWidth(box)));
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void MessageBoxPort::Show(const std::string& text, const std::string& caption,
                          cleaning::MessageIcon icon) {
  ShowMessageBox(QString::fromStdString(text), QString::fromStdString(caption), icon);
}

}  // namespace tambrel::gui
