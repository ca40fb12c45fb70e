#pragma once
// Text references in captions: a decimal number between two backslashes
// ("\1\", "\31\") stands for the live caption of a data table (0-15) or a
// transaction table (30-33), or for a language text of type 0.

#include <string>
#include <string_view>

#include "common/core/Station.h"

// Where the texts of references come from: the settings record's table
// captions and the language texts.
class ICaptionTexts {
 public:
  virtual ~ICaptionTexts() = default;
  // The caption of data table 0-15 or transaction table 30-33.
  virtual std::string TableCaption(int id) = 0;
  // Language text `id` of type 0, its own escapes resolved.
  virtual std::string LangText(int id) = 0;
};

// The station's texts: both kinds through the installed language texts
// (LangString), whose general ids 0-15 and 30-33 answer with the live table
// captions.
class CStationCaptionTexts : public ICaptionTexts {
 public:
  std::string TableCaption(int id) override;
  std::string LangText(int id) override;
};

// References nested deeper than this (a text source that expands captions
// itself) are left as they stand.
inline constexpr int CAPTION_REF_MAX_DEPTH = 8;

// Replaces the first reference of the text (every one with `all`). A
// backslash without a closing one, or followed at once by another, cuts the
// text there. Scanning goes on after an inserted text, so a text that holds
// a reference itself is never expanded again.
std::string ExpandCaptionRefs(std::string_view text, bool all, ICaptionTexts& texts);

// The record's caption expander (first reference only) over a text source.
class CCaptionExpander : public ICaptionExpander {
 public:
  explicit CCaptionExpander(ICaptionTexts& texts) : m_texts(texts) {}
  std::string ExpandFirstRef(std::string_view caption) override {
    return ExpandCaptionRefs(caption, false, m_texts);
  }

 private:
  ICaptionTexts& m_texts;
};
