#pragma once
// A station program's command line, read token by token: blanks part the
// tokens, a '/' before a token is skipped, and a '/' also ends a token. So
// "/M:ONE /W:TWO" and "M:ONE W:TWO" give the same tokens; two slashes in a
// row give an empty token, which ends a scan.
#include <string>
#include <vector>

class CCmdLineScanner {
 public:
  void SetText(std::string text) {
    m_strText = std::move(text);
    m_nPos = 0;
  }
  // The program's arguments joined with blanks.
  void SetArguments(const std::vector<std::string>& arguments);
  // The next token; empty at the end of the text.
  const std::string& GetCmdLineToken();

 private:
  std::string m_strText;
  std::string m_strToken;
  std::size_t m_nPos = 0;
};

class CStationServices;
// Reads the tokens into the station's names: M tokens name the station and
// its mailslots, W tokens add mailslot targets, any other token is ignored.
// The station name starts as the product name.
void ApplyCmdLineTokens(CCmdLineScanner& scanner, CStationServices& services);
