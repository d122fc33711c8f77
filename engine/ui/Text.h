#pragma once
// A text drawn in the element's rectangle.
#include <string>

#include "engine/ui/Graphic.h"

namespace tw {

// Where the text sits in its rectangle.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public Graphic {
 public:
  std::string text;  // UTF-8
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;

  TW_REFLECT(Text, Graphic) {
    TW_FIELD(text);
    TW_FIELD(fontSize);
    TW_FIELD(fontStyle);
    TW_FIELD(alignment);
    TW_FIELD(lineSpacing);
  }
};

}  // namespace tw
