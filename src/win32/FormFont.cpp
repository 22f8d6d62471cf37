#include "win32/FormFont.h"

#include <algorithm>
#include <optional>

#include "ui/TextHeightScale.h"

namespace tambrel::win32 {
namespace {

// The form's size, 8 points: 11 pixels at 96 pixels per inch.
constexpr int kPixelsAt96 = 11;

HFONT MakeFont(const std::wstring& face, int pixels) {
  return ::CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// What the system made of `font`: its face and its text height.
struct Made {
  std::wstring face;
  int text_height = 0;
};

Made Inspect(HDC screen, HFONT font) {
  Made made;
  HGDIOBJ previous = ::SelectObject(screen, font);
  wchar_t face[LF_FACESIZE] = {};
  if (::GetTextFaceW(screen, LF_FACESIZE, face) > 0) made.face = face;
  TEXTMETRICW metrics{};
  if (::GetTextMetricsW(screen, &metrics)) made.text_height = metrics.tmHeight;
  ::SelectObject(screen, previous);
  return made;
}

bool SameFace(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool AllFit(HDC screen, HFONT font, const std::vector<CaptionRoom>& captions) {
  HGDIOBJ previous = ::SelectObject(screen, font);
  bool fit = true;
  for (const CaptionRoom& caption : captions) {
    SIZE size{};
    if (!::GetTextExtentPoint32W(screen, caption.text.c_str(),
                                 static_cast<int>(caption.text.size()), &size) ||
        size.cx > caption.width) {
      fit = false;
      break;
    }
  }
  ::SelectObject(screen, previous);
  return fit;
}

FormFont Choose(HDC screen, int pixels_per_inch, const CaptionRooms& rooms) {
  const int full = ::MulDiv(kPixelsAt96, pixels_per_inch, 96);
  // The first face this system has, and the one it stands in with for the
  // first face it lacks: the face that gets smaller when none fits.
  std::optional<Made> first_had;
  std::optional<Made> stand_in;
  for (const std::wstring& face : FormFaces()) {
    HFONT font = MakeFont(face, full);
    if (font == nullptr) continue;
    const Made made = Inspect(screen, font);
    if (SameFace(made.face, face)) {
      if (AllFit(screen, font, rooms(made.text_height))) {
        return FormFont{font, made.face, made.text_height};
      }
      if (!first_had) first_had = made;
    } else if (!stand_in) {
      stand_in = made;
    }
    ::DeleteObject(font);
  }
  const std::optional<Made>& base = first_had ? first_had : stand_in;
  if (!base) return FormFont{};

  const std::vector<CaptionRoom> captions = rooms(base->text_height);
  HFONT font = nullptr;
  // From the full size on: a stand-in has not been measured yet.
  for (int pixels = full; pixels >= std::max(full / 2, 1); --pixels) {
    HFONT smaller = MakeFont(base->face, pixels);
    if (smaller == nullptr) continue;
    if (font != nullptr) ::DeleteObject(font);
    font = smaller;
    if (AllFit(screen, font, captions)) break;
  }
  if (font == nullptr) font = MakeFont(base->face, full);
  return FormFont{font, base->face, base->text_height};
}

}  // namespace

std::vector<std::wstring> FormFaces() {
  std::vector<std::wstring> faces{L"MS Sans Serif", L"Microsoft Sans Serif", L"Tahoma"};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
      metrics.lfMessageFont.lfFaceName[0] != L'\0') {
    const std::wstring message_face = metrics.lfMessageFont.lfFaceName;
    if (std::none_of(faces.begin(), faces.end(),
                     [&](const std::wstring& face) { return SameFace(face, message_face); })) {
      faces.push_back(message_face);
    }
  }
  return faces;
}

FormFont MakeFormFont(const CaptionRooms& rooms) {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) {
    // Nothing to measure on: the layout's own face and size.
    HFONT font = MakeFont(FormFaces().front(), kPixelsAt96);
    return FormFont{font, FormFaces().front(), ui::kDesignedTextHeight};
  }
  FormFont chosen = Choose(screen, ::GetDeviceCaps(screen, LOGPIXELSY), rooms);
  ::ReleaseDC(nullptr, screen);
  return chosen;
}

}  // namespace tambrel::win32
