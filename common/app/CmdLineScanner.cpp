/*
 * Joins a program's arguments into one text, cuts it into tokens and hands these to the station
 * services by their first letter. Because of the joining, an argument with a blank inside falls
 * into several tokens.
 */
#include "common/app/CmdLineScanner.h"

#include "common/station/StationServices.h"

void CCmdLineScanner::SetArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  SetText(std::move(text));
}

const std::string& CCmdLineScanner::GetCmdLineToken() {
  while (m_nPos < m_strText.size() && m_strText[m_nPos] == ' ') ++m_nPos;
  if (m_nPos < m_strText.size() && m_strText[m_nPos] == '/') ++m_nPos;
  m_strToken.clear();
  while (m_nPos < m_strText.size() && m_strText[m_nPos] != ' ' && m_strText[m_nPos] != '/')
    m_strToken += m_strText[m_nPos++];
  return m_strToken;
}

void ApplyCmdLineTokens(CCmdLineScanner& scanner, CStationServices& services) {
  services.SetStationName(std::string(kProductName));
  for (;;) {
    // The reference points into the scanner and changes with the next call, so each token is used
    // up within its round.
    const std::string& token = scanner.GetCmdLineToken();
    if (token.empty()) break;
    if (token[0] == 'M') services.SetMailslotName(token);
    else if (token[0] == 'W') services.AddMailslotTarget(token);
  }
}
