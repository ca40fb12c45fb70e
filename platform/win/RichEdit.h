#pragma once
// The rich edit control: an edit whose text carries character formats (the
// colour of each run) and a paragraph's tab stops.
#include <vector>

#include "platform/win/Controls.h"

namespace platform::win {

struct CharFormat {
  bool autoColor = true;  // the control's own text colour
  Color color = 0;
  bool operator==(const CharFormat&) const = default;
};

class RichEdit : public Edit {
 public:
  RichEdit() : Edit("RICHEDIT") {}
  // The format of the selection (of the insertion point when it is empty).
  CharFormat selectionFormat() const;
  // Sets the format of the selected text, or of text inserted next when the
  // selection is empty.
  void setSelectionFormat(const CharFormat& f);
  // Tab stops of the paragraph format, in twips.
  void setTabStops(const std::vector<int>& twips) { tabStops_ = twips; }
  const std::vector<int>& tabStops() const { return tabStops_; }
  // Moves the caret to the end and inserts the text there.
  void append(const std::string& text);

  struct Run {
    int start = 0;
    int length = 0;
    CharFormat format;
  };
  // Formatted runs covering the whole text, in order.
  const std::vector<Run>& runs() const { return runs_; }
  CharFormat formatAt(int charIndex) const;

 protected:
  void textReplaced(int at, int removed, int inserted) override;

 private:
  void normalize();
  std::vector<Run> runs_;
  CharFormat insertFormat_;
  std::vector<int> tabStops_;
};

}  // namespace platform::win
