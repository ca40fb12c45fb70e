#pragma once
// CSeqPrompt: a prompt sequence of a scale's terminal, the steps of table SEQ
// in NUM order, interpreted by the scale's CBadgeTran. Each step shows a
// text formula, may wait for an entry, look an ID up, branch to a label,
// wait a while or start the weighing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBadgeTran;
class CTranUtl;

class CSeqStep {
 public:
  virtual ~CSeqStep() = default;
  std::string cond, fld, lbl;
  std::int32_t tbl = -1;
  std::uint8_t flg = 0;
  CSeqStep* prev = nullptr;
  CSeqStep* next = nullptr;
};

class CSeqPrompt {
 public:
  CSeqPrompt(CBadgeTran* owner, CTranUtl* engine, std::int32_t number);
  virtual ~CSeqPrompt();
  CSeqPrompt(const CSeqPrompt&) = delete;
  CSeqPrompt& operator=(const CSeqPrompt&) = delete;

  void ReadSequence();
  void AddStep(const std::string& cond, const std::string& fld, const std::string& lbl, std::int32_t tbl,
               std::uint8_t flg);
  void Reset();
  // Moves the cursor to the label row ":name"; "*" names the label before
  // the newest of the stack (both leave it). False (cursor kept) when none.
  bool FindLabel(const std::string& name);

  CBadgeTran* m_pOwner;
  CTranUtl* m_pEngine;
  std::vector<std::unique_ptr<CSeqStep>> m_steps;
  CSeqStep* m_pCursor = nullptr;
  std::int32_t m_nNumber;
  bool m_bActive = false;
  std::string m_strPleaseWait = "\"%7C%01%0D    PLEASE WAIT     %7F\"";
  std::string m_strIdle = "\"%10S*%0D%7C%01%0D\"+CFG.FCL~20+\"%7F%7C%01%16%0D                    %7F%10E1%0D\"";
  std::int32_t m_nDelay = 5000;
  std::string m_strLabel;
  std::string m_strLabelStack;
};
