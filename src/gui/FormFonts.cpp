#include "gui/FormFonts.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gui/BitmapStrikes.h"

namespace tambrel::gui {
namespace {

// How far the fallback narrows its glyphs, in percent of their width, step
// by step: from the plain face to half its width.
constexpr int kFallbackStretches[] = {100, 93, 87, 81, 75, 69, 62, 56, 50};

std::vector<int>& LoadedTextHeights() {
  static std::vector<int> heights;
  return heights;
}

bool Load(const QString& font_file) {
  // Without the file, the family must become the system's sans-serif rather
  // than whatever the font matcher would pick for an unknown name.
  QFont::insertSubstitution(QString::fromLatin1(kFormFamily), QStringLiteral("Sans Serif"));
  QFile file(font_file);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const std::string_view font(bytes.constData(), static_cast<size_t>(bytes.size()));
  const std::vector<BitmapStrike> strikes = ReadBitmapStrikes(font);
  std::vector<int>& heights = LoadedTextHeights();
  for (size_t i = 0; i < strikes.size(); ++i) {
    const std::optional<std::string> view = WithStrikeFirst(font, i);
    if (!view) continue;
    const QByteArray data(view->data(), static_cast<qsizetype>(view->size()));
    if (QFontDatabase::addApplicationFontFromData(data) < 0) continue;
    heights.push_back(strikes[i].pixels_per_em);
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  return !heights.empty();
}

// Of `heights`, the one nearest to `wanted`; the smaller of two as near.
int Nearest(const std::vector<int>& heights, int wanted) {
  int best = heights.front();
  for (int height : heights) {
    if (std::abs(height - wanted) < std::abs(best - wanted)) best = height;
  }
  return best;
}

// A font asked for by point size, for `pixels` on this screen, so that the
// form's font keeps its size in points.
void SetPixels(QFont& font, int pixels, qreal dots_per_inch) {
  font.setPointSizeF(pixels * 72.0 / dots_per_inch);
}

}  // namespace

bool LoadFormFonts(const QString& font_file) {
  static const bool loaded = Load(font_file);
  return loaded;
}

const std::vector<int>& FormFontTextHeights() { return LoadedTextHeights(); }

std::vector<QFont> FormFontCandidates(const QFont& designed, int wanted_text_height,
                                      qreal dots_per_inch) {
  std::vector<QFont> candidates;
  const std::vector<int>& heights = FormFontTextHeights();
  if (!heights.empty() && designed.family() == QString::fromLatin1(kFormFamily)) {
    const int height = Nearest(heights, wanted_text_height);
    QFont font = designed;
    if (QFontMetrics(font).height() != height) SetPixels(font, height, dots_per_inch);
    candidates.push_back(font);
  }

  // The system's sans-serif: the pixel size whose text height is nearest to
  // the one wanted, the smaller of two as near.
  const QString family = QFontInfo(QFont(QStringLiteral("Sans Serif"))).family();
  QFont fallback(family);
  int best_pixels = 1;
  int best_distance = -1;
  for (int pixels = 1; pixels <= 2 * wanted_text_height; ++pixels) {
    fallback.setPixelSize(pixels);
    const int distance = std::abs(QFontMetrics(fallback).height() - wanted_text_height);
    if (best_distance < 0 || distance < best_distance) {
      best_pixels = pixels;
      best_distance = distance;
    }
  }
  fallback = QFont(family);
  SetPixels(fallback, best_pixels, dots_per_inch);
  for (int stretch : kFallbackStretches) {
    QFont font = fallback;
    font.setStretch(stretch);
    candidates.push_back(font);
  }
  return candidates;
}

}  // namespace tambrel::gui
