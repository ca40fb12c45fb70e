/*
 * Talks to one weighing device over a serial port, a TCP socket or DDE, and turns its byte stream
 * into weights and status messages. A caller polls it: Enquire sends the request, ReadDev takes
 * what has arrived, and ParseBytes passes finished messages to WeightComplete or OtherComplete.
 * For profile type 0 an accepted weight then runs NewWeight, which moves the scale through its
 * weighing states and updates the child devices. Commands are kept by name and leave through
 * SendBytes, whose control pairs add checksums, insert data or hold the rest back. Held-back bytes
 * go out ahead of the next SendBytes or SendStr.
 */
#include "weighing/devices/DevCommPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/core/Station.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/records/TblData.h"
#include "common/expr/TblSet.h"
#include "common/values/TextToNumber.h"
#include "common/values/UnitSettings.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "weighing/devices/CommPort.h"
#include "weighing/devices/CtlString.h"
#include "weighing/devices/MediaDlls.h"
#include "weighing/devices/FillCtl.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {
constexpr int kMsgTooSimLang = 718;
constexpr unsigned kReconnectTimer = 1;
// Ceiling of the reconnect delay, which ScheduleReconnect doubles after each failed attempt.
constexpr unsigned kMaxReconnectMs = 30000;

// A bounded wait that keeps the window loop running (nothing without one).
void Pause(std::uint32_t ms) {
  // Other handlers can run during the wait, so a caller must not assume that members it read
  // before Pause are unchanged after it.
  if (win::Loop::currentOrNull()) win::WaitPumping(ms);
}

// Milliseconds from the loop's clock or, without a loop, from the steady clock. The origin is
// arbitrary, so readings are used here only as differences between two of them.
std::uint64_t TickCount() {
  if (win::Loop* loop = win::Loop::currentOrNull()) return loop->now();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Searches by length and not up to a terminator, so a set may hold a zero byte. An empty set
// matches nothing.
bool Contains(const std::string& set, std::uint8_t byte) {
  return std::memchr(set.data(), byte, set.size()) != nullptr;
}

}  // namespace

// Whether a display format has exactly one conversion, and that one for a
// double (%f, %e or %g, with flags, width and precision), "%%" aside.
bool IsOneNumberFormat(std::string_view format) {
  // "%6.1f lb" counts one conversion and passes; "%f %f" counts two and "%d" stops at its letter,
  // so both fail. ShowWeight relies on this because it passes exactly one double.
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i >= format.size()) return false;
    if (format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    // A '*' width or a length letter such as the 'l' of "%lf" also ends up here and is refused, so
    // no accepted format asks for a further argument.
    if (i >= format.size() || !std::strchr("feEgG", format[i])) return false;
    ++conversions;
  }
  return conversions == 1;
}

namespace {

// The decimal number at the start of a weight text: leading blanks skipped,
// a '-' (blanks may follow it) negates, a '+' (as many indicators always
// send the sign) does not.
double ParseWeight(const std::string& text) {
  // "- 12.5" skips the blank after the sign, builds 12 from the whole digits, adds 5 * 0.1 and
  // returns -12.5. Reading stops at the first byte that does not fit, and a text without digits
  // gives zero.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

// These names serve twice: as the field read from the profile record and as the key given to
// SendCmd. Renaming one means changing the record field and the callers together.
const char* const kFillCmds[] = {"FILLENQ",  "FILLRST",  "FILLSPD",  "FILLGATE", "FILLDROP", "FILLPRST", "FILLSPRC",
                                 "FILLFPRC", "FILLPST",  "FILLSTRT", "FILLSTOP", "FILLPS",   "FILLDMP"};
// The order counts for status names: LoadStatusTable stores the patterns in this order and
// MatchStatus returns the first that fits.
const char* const kFillStatus[] = {"FILLIDLE", "FILLRUN", "FILLRDY", "FILLDPG", "FILLDONE", "FILLDRP", "FILLERR"};
const char* const kBdgCmds[] = {"BDGENQ", "BDGRD", "BDGEND", "BDGREDO", "BDGRST"};
const char* const kBdgStatus[] = {"BDGIDLE", "BDGRCV", "BDGRCV2"};
const char* const kTrfCmds[] = {"TRFSET", "TRFDONE", "TRFSWP", "TRFPROC", "TRFERR", "TRFIDL"};
const char* const kPrtCmds[] = {"PRTSTRT", "PRTSTRT2", "PRTSTOP"};
const char* const kTermEcho[] = {"TERMESTR"};
}  // namespace

// ---------------------------------------------------------------- set-up

std::string CDevCommPort::Decoded(const CTblData& rec, std::string_view field, std::size_t capacity) {
  std::string bytes = DecodeCtlString(rec.GetStr(field));
  // Cut after decoding, so the capacity counts device bytes and not characters of the stored text.
  if (bytes.size() > capacity) bytes.resize(capacity);
  return bytes;
}

// Keeps only the first decoded byte. When the text decodes to nothing, chr stays at its default,
// and MarkerAt treats a negative chr as no match.
CDevCommPort::Marker CDevCommPort::MakeMarker(std::uint8_t pos, std::string_view text) {
  Marker m;
  m.pos = pos;
  std::string bytes = DecodeCtlString(text);
  if (!bytes.empty()) m.chr = static_cast<std::uint8_t>(bytes[0]);
  return m;
}

// Opens the channel first, then reads the weights, the message layout and the options. Status,
// unit and mode markers are not read here; they come through SetStatusChars, SetUnitChar and
// SetModeChars.
CDevCommPort::CDevCommPort(std::uint8_t id, std::uint8_t type, std::uint8_t commType, const CTblData& dev,
                           const CTblData& prof, IDevOwner* owner)
    : m_pOwner(owner), m_byId(id), m_byType(type), m_byCommType(commType) {
  // channel
  m_strPort = dev.GetStr("PORT");
  // These two cases show a message and open no channel. The rest of the set-up still runs, so the
  // object exists but has nothing to send to or read from.
  if (commType == 3 || (commType == 0 && m_strPort == "SIM")) {
    CLangMsgBox box(kMsgTooSimLang);
    box.SetHelpLine(kMsgTooSimLang + 1);
    box.Show(nullptr, msgbox::IconExclamation);
  } else if (commType == 0) {
    m_pPort = std::make_unique<CCommPort>();
    m_pPort->Open(m_strPort, static_cast<std::uint32_t>(dev.GetLong("BAUD")), dev.GetByte("PARITY"),
                  dev.GetByte("DATA"), dev.GetByte("STOP"));
  } else if (commType == 1) {
    m_strIpAddr = dev.GetStr("IPADDR");
    m_nIpPort = dev.GetLong("IPPORT");
    OpenSocket();
  } else if (commType == 2) {
    m_strDdeTopic = dev.GetStr("DDETOPIC");
    if (m_strDdeTopic.empty()) m_strDdeTopic = "Trovamass";
  }

  // weights
  const int capUnit = dev.GetByte("CAPUNT");
  // A capacity unit that is not a weight unit is replaced by pounds, so that the value can be
  // converted later.
  m_wtCap = CWtValue(dev.GetDbl("CAP"), IsWtUnit(capUnit) ? capUnit : static_cast<int>(WTU_POUND));
  if (dev.FindField("THRES")) m_wtThres = dev.GetWt("THRES");
  // With a zero threshold the whole state sequence in NewWeight is skipped and the weight is only
  // passed on to the children.
  m_bThres = m_wtThres.GetValue() != 0;
  m_wtWtChg = dev.GetWt("WTCHG");
  m_wtOffScale = dev.GetWt("OFFSCALE");
  // Without an off-scale weight of its own the scale returns to idle at the arrival threshold; a
  // lower value keeps a weight that wavers near the threshold from ending the weighing.
  if (m_wtOffScale.GetValue() == 0) m_wtOffScale = m_wtThres;

  // weight-string layout
  m_enq = Decoded(prof, "ENQ", kMaxEnqBytes);
  m_bDpOffset = prof.GetBool("DPOFFSET");
  m_byInsDec = prof.GetByte("INSDEC");
  m_bZspr = prof.GetBool("ZSPR");
  m_nValStart = prof.GetLong("VALSTART");
  m_nValStop = prof.GetLong("VALSTOP");
  m_wtStart = Decoded(prof, "WTSTART", kMaxStopBytes);
  m_wtStop = Decoded(prof, "WTSTOP", kMaxStopBytes);
  m_othStop = Decoded(prof, "OTHSTOP", kMaxStopBytes);
  m_nWtLen = prof.GetLong("WTLEN");
  m_byStopOff = prof.GetByte("STOPOFF");
  // The offset becomes the countdown in ParseBytes, where 255 means that no countdown runs. Values
  // above 48 are replaced by 0, which ends the message on the stop byte itself.
  if (m_byStopOff > 48) m_byStopOff = 0;
  m_bDmd = prof.GetBool("DMD");
  m_nIntv = prof.GetLong("INTV");

  // options
  m_bFill = prof.GetBool("FILL");
  if (m_bFill) {
    LoadCmdTable(prof, kFillCmds, static_cast<int>(std::size(kFillCmds)));
    LoadStatusTable(prof, kFillStatus, static_cast<int>(std::size(kFillStatus)));
    CFillCtl::Profile fill;
    fill.lPauseTime = prof.GetLong("FILLPSTM");
    fill.bTwoSpeed = prof.GetBool("FILL2SP");
    fill.bGateB = prof.GetBool("FILLAB");
    fill.bDftZero = prof.GetBool("FILLDFT");
    // The fill control works through this device's commands, so their tables are loaded before it
    // is made. m_pOwnFill holds the ownership and m_pFill is the pointer the other methods test.
    m_pOwnFill = std::make_unique<CFillCtl>(*this, fill);
    m_pFill = m_pOwnFill.get();
  }
  m_bBdgInd = prof.GetBool("BDGIND");
  if (m_bBdgInd) {
    LoadCmdTable(prof, kBdgCmds, static_cast<int>(std::size(kBdgCmds)));
    LoadStatusTable(prof, kBdgStatus, static_cast<int>(std::size(kBdgStatus)));
    m_bBdgProc = prof.GetBool("BDGPROC");
  }
  m_bTrf = prof.GetBool("TRF");
  if (m_bTrf) LoadCmdTable(prof, kTrfCmds, static_cast<int>(std::size(kTrfCmds)));
  m_bPrtPu = prof.GetBool("PRTPU");
  if (m_bPrtPu) {
    LoadCmdTable(prof, kPrtCmds, static_cast<int>(std::size(kPrtCmds)));
    m_bPrtTkt = prof.GetBool("PRTTKT");
    m_bPrtInb = prof.GetBool("PRTINB");
  }
  m_bTermInd = prof.GetBool("TERMIND");
  if (m_bTermInd) {
    m_byTermTyp = prof.GetByte("TERMTYP");
    m_bTermEcho = prof.GetBool("TERMECHO");
    if (m_bTermEcho) LoadCmdTable(prof, kTermEcho, 1);
  }
  m_bBeam = prof.GetBool("BEAM");
  if (m_bBeam) m_beam = MakeMarker(prof.GetByte("BBPOS"), prof.GetStr("BBCHR"));
  if (prof.GetBool("TALLY"))
    SetTally(prof.GetByte("TOFFPOS"), prof.GetStr("TOFFCHR"), prof.GetByte("TPRTPOS"), prof.GetStr("TPRTCHR"));
  if (prof.GetBool("TMEM"))
    SetTallyMem(prof.GetStr("TENQ"), prof.GetLong("TWTLEN"), prof.GetLong("TSEQSTART"), prof.GetLong("TSEQSTOP"));
  m_byLogWt = dev.GetByte("LOGWT");
}

// m_bClosing is set first so that a delay pair met from here on asks the owner for no later send
// to a device that is going away. The loop ends because every pass of DelaySend uses up at least
// one delay pair or sends everything.
CDevCommPort::~CDevCommPort() {
  // Held-back bytes go out before the device closes (DEINIT's own output
  // sends them first); nothing is deferred past this point.
  m_bClosing = true;
  // The pause gives the device time to take the closing command before its channel is shut;
  // without such a command there is no wait.
  if (SendCmd("DEINIT")) Pause(500);
  while (!m_strDelayed.empty()) DelaySend();
  // The list does not own the children, so they are only forgotten here and not deleted.
  m_children.clear();
  m_cmds.clear();
  m_patterns.clear();
  if (m_pPort) m_pPort->Close();
  m_pPort.reset();
  CloseSocket();
}

void CDevCommPort::SetStatusChars(std::uint8_t mpos, std::string_view mchr, std::uint8_t zpos, std::string_view zchr,
                                  std::uint8_t bpos, std::string_view bchr, std::uint8_t opos,
                                  std::string_view ochr) {
  // The slot number is the bit number in the status byte: if slots 0 and 3 match, WeightComplete
  // builds 1 + 8 = 9.
  m_status[0] = MakeMarker(mpos, mchr);
  m_status[1] = MakeMarker(zpos, zchr);
  m_status[2] = MakeMarker(bpos, bchr);
  m_status[3] = MakeMarker(opos, ochr);
}

void CDevCommPort::SetUnitChar(int unit, std::uint8_t pos, std::string_view chr) {
  if (IsWtUnit(unit)) m_unitMk[unit] = MakeMarker(pos, chr);
}

void CDevCommPort::SetModeChars(std::uint8_t gpos, std::string_view gchr, std::uint8_t tpos, std::string_view tchr,
                                std::uint8_t npos, std::string_view nchr) {
  // The slot number is the mode that gets reported. WeightComplete tests them in this order and
  // falls back to mode 0 when none matches.
  m_modeMk[0] = MakeMarker(gpos, gchr);
  m_modeMk[1] = MakeMarker(tpos, tchr);
  m_modeMk[2] = MakeMarker(npos, nchr);
}

// Keeps both the decoded bytes, for sending, and the stored text, from which scoreboard formulas
// are compiled. Empty fields add no entry. If a name is loaded twice, FindCmd returns the earlier
// entry.
void CDevCommPort::LoadCmdTable(const CTblData& rec, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    std::string text = rec.GetStr(names[i]);
    if (text.empty()) continue;
    std::string bytes = DecodeCtlString(text);
    if (bytes.size() > static_cast<std::size_t>(kMaxCmdBytes)) bytes.resize(kMaxCmdBytes);
    m_cmds.push_back({names[i], std::move(bytes), std::move(text)});
  }
}

// One field may list several alternatives separated by '|', each stored as its own pattern under
// the same status name. The text is split before it is decoded, so a bar written in encoded form
// stays part of its pattern. In "A|B||C" the empty third piece is skipped and three patterns
// remain.
void CDevCommPort::LoadStatusTable(const CTblData& rec, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    std::string text = rec.GetStr(names[i]);
    std::size_t start = 0;
    // The comparison includes the end position, where the search finds no bar and start moves one
    // past the end. That finishes the loop, also for an empty text.
    while (start <= text.size()) {
      std::size_t bar = text.find('|', start);
      if (bar == std::string::npos) bar = text.size();
      if (bar > start) {
        std::string bytes = DecodeCtlString(std::string_view(text).substr(start, bar - start));
        if (bytes.size() > static_cast<std::size_t>(kMaxPatternBytes)) bytes.resize(kMaxPatternBytes);
        if (!bytes.empty()) m_patterns.push_back({names[i], std::move(bytes)});
      }
      start = bar + 1;
    }
  }
}

// A relation up to 200 names one parent by its id. Above 200 the excess is a bit mask over parents
// 1 to 8: 205 gives 5, binary 101, so the device belongs to parents 1 and 3.
bool CDevCommPort::IsChildOf(std::uint8_t relDev, std::uint8_t parentId) {
  if (relDev == parentId && relDev != 0) return true;
  if (relDev > 200 && parentId >= 1 && parentId <= 8) return ((relDev - 200) >> (parentId - 1)) & 1;
  return false;
}

// Links both directions but takes no ownership. The child has to be taken out again with
// RemoveChildDevNode or DetachFromRelatives before it is destroyed, or the list keeps a dangling
// pointer.
void CDevCommPort::AddChildDevNode(CDevCommPort* child) {
  if (!child) return;
  m_children.push_back(child);
  child->m_pParent = this;
}

void CDevCommPort::RemoveChildDevNode(CDevCommPort* child) {
  std::erase(m_children, child);
  if (child && child->m_pParent == this) child->m_pParent = nullptr;
}

// Removes this device from its parent's list and clears the parent pointer of its children, so
// that neither side still refers to it afterwards.
void CDevCommPort::DetachFromRelatives() {
  if (m_pParent) m_pParent->RemoveChildDevNode(this);
  for (CDevCommPort* c : m_children)
    if (c->m_pParent == this) c->m_pParent = nullptr;
  m_children.clear();
}

// Tells whether there is a channel to use, not whether it is connected: a socket counts also while
// it waits to reconnect.
bool CDevCommPort::HasChannel() const {
  return m_pPort || m_pSocket || (m_byCommType == 2 && m_pOwner && m_pOwner->GetDdeDll());
}

// ---------------------------------------------------------------- commands

const CDevCommPort::Cmd* CDevCommPort::FindCmd(std::string_view name) const {
  for (const Cmd& c : m_cmds)
    if (c.name == name) return &c;
  return nullptr;
}

// Returns false when the command is missing or decodes to nothing. True means that it was handed
// to the output, not that the device received it.
bool CDevCommPort::SendCmd(std::string_view name, const std::uint8_t* data, int dataLen) {
  const Cmd* cmd = FindCmd(name);
  if (!cmd || cmd->bytes.empty()) return false;
  SendBytes(reinterpret_cast<const std::uint8_t*>(cmd->bytes.data()), static_cast<int>(cmd->bytes.size()), data,
            dataLen);
  return true;
}

bool CDevCommPort::IsCmd(std::string_view name) const {
  const Cmd* cmd = FindCmd(name);
  return cmd && !cmd->bytes.empty();
}

int CDevCommPort::GetCmdValue(std::string_view name) const {
  const Cmd* cmd = FindCmd(name);
  return cmd ? static_cast<int>(cmd->bytes.size()) : 0;
}

// Returns 0 for an unknown, an empty and an oversized command alike, so a caller cannot tell them
// apart. The buffer needs one byte more than the command: 10 bytes need a capacity of 11.
int CDevCommPort::GetCmd(std::string_view name, std::uint8_t* buffer, int capacity) const {
  const Cmd* cmd = FindCmd(name);
  if (!cmd || !buffer) return 0;
  int n = static_cast<int>(cmd->bytes.size());
  if (n > capacity - 1) return 0;  // room for the bytes and the terminating zero
  std::memcpy(buffer, cmd->bytes.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

std::string CDevCommPort::GetCmdText(std::string_view name) const {
  const Cmd* cmd = FindCmd(name);
  return cmd ? cmd->text : std::string();
}

// Compares patterns with the start of the message, and the first loaded one that fits wins, so a
// short pattern hides a longer one behind it that begins alike. The returned text belongs to
// m_patterns and is valid while that table is unchanged.
const char* CDevCommPort::MatchStatus(const std::uint8_t* message, int length) const {
  for (const Pattern& p : m_patterns)
    if (length >= static_cast<int>(p.bytes.size()) && std::memcmp(message, p.bytes.data(), p.bytes.size()) == 0)
      return p.status.c_str();
  return nullptr;
}

// ---------------------------------------------------------------- output

void CDevCommPort::SendByte(std::uint8_t byte) {
  if (m_pPort) {
    m_pPort->Write(byte);
  } else if (m_pSocket) {
    // Taken while connected and, queued, while the connection is being made.
    if (m_pSocket->IsOpen()) m_pSocket->Send(&byte, 1);
  } else if (CDdeDll* dde = m_pOwner ? m_pOwner->GetDdeDll() : nullptr) {
    // A limit of 1 pokes each byte by itself. SendBytesNow raises the limit for the length of one
    // command so that its bytes arrive together.
    if (m_nDdeLimit <= 1) {
      dde->PokeData(m_byId, &byte, 1);
    } else {
      m_ddeBuf[m_nDdeCount++] = byte;
      if (m_nDdeCount >= m_nDdeLimit || m_nDdeCount >= static_cast<int>(sizeof m_ddeBuf)) SendDDEBuf();
    }
  }
}

// Sends the text as it stands, without acting on '%' pairs. Bytes still held back from an earlier
// command go first, to keep the order in which they were issued.
void CDevCommPort::SendStr(std::string_view text) {
  if (!m_strDelayed.empty()) {
    DelaySend();
    Pause(100);
  }
  if (m_pPort || (m_pSocket && m_pSocket->IsOpen())) {
    for (char c : text) SendByte(static_cast<std::uint8_t>(c));
  } else if (CDdeDll* dde = m_pOwner ? m_pOwner->GetDdeDll() : nullptr) {
    std::string copy(text);
    dde->PokeData(m_byId, reinterpret_cast<const std::uint8_t*>(copy.data()), static_cast<int>(copy.size()));
  }
}

// The count is cleared even when no DDE library is there to take the bytes, so that they do not
// end up in front of a later command.
void CDevCommPort::SendDDEBuf() {
  if (m_nDdeCount == 0) return;
  if (CDdeDll* dde = m_pOwner ? m_pOwner->GetDdeDll() : nullptr) dde->PokeData(m_byId, m_ddeBuf, m_nDdeCount);
  m_nDdeCount = 0;
}

// The byte is sent first and then folded into the running XOR, for instance 0x31, 0x32 and 0x33
// give 0x30.
void CDevCommPort::Emit(std::uint8_t byte, bool checksum, std::uint8_t& sum) {
  SendByte(byte);
  if (checksum) sum ^= byte;
}

// Sends what an earlier command held back before the new bytes, so commands cannot overtake each
// other. The pause runs the window loop, therefore a buffer that a handler might change should go
// through SendData.
void CDevCommPort::SendBytes(const std::uint8_t* bytes, int count, const std::uint8_t* data, int dataLen) {
  if (!m_strDelayed.empty()) {
    DelaySend();
    Pause(100);
  }
  SendBytesNow(bytes, count, data, dataLen);
}

void CDevCommPort::SendBytesNow(const std::uint8_t* bytes, int count, const std::uint8_t* data, int dataLen) {
  // Without a serial port up to 200 bytes are gathered for one DDE poke. The limit returns to 1 at
  // the end of this method, after the buffer was flushed.
  if (!m_pPort) m_nDdeLimit = 200;
  count = bytes ? std::clamp(count, 0, kMaxSendBytes) : 0;
  if (!data) dataLen = 0;
  dataLen = std::max(dataLen, 0);
  bool checksum = false;
  std::uint8_t sum = 0;
  for (int i = 0; i < count; ++i) {
    std::uint8_t b = bytes[i];
    if (b == '%' && i + 1 < count) {
      bool pair = true;
      switch (bytes[i + 1]) {
        case ctlcode::ChecksumStart:
          // The sum covers what is emitted between this pair and the sending pair, inserted data
          // included. The sending pair uses SendByte directly, so the check byte does not enter
          // the sum.
          checksum = true;
          sum = 0;
          break;
        case ctlcode::ChecksumSend:
          checksum = false;
          SendByte(sum);
          break;
        case ctlcode::InsertData:
          // Inserted data is sent as plain bytes; a '%' inside it starts no control pair.
          for (int d = 0; d < dataLen; ++d) Emit(data[d], checksum, sum);
          break;
        case ctlcode::DtrOn:
          if (m_pPort) m_pPort->Escape(5);
          break;
        case ctlcode::DtrOff:
          if (m_pPort) m_pPort->Escape(6);
          break;
        case ctlcode::DelaySend: {
          // The rest of the command is stored unexpanded, so its own pairs are acted on when
          // DelaySend sends it. It is then sent without the caller's data, so an insert pair
          // behind a delay pair adds nothing. What exceeds kMaxDelayed is dropped.
          std::size_t room = kMaxDelayed - std::min(kMaxDelayed, m_strDelayed.size());
          std::size_t n = std::min(room, static_cast<std::size_t>(count - (i + 2)));
          m_strDelayed.append(reinterpret_cast<const char*>(bytes + i + 2), n);
          // The owner is asked to trigger the delayed send; while closing, the destructor empties
          // the buffer itself.
          if (m_pOwner && !m_bClosing && !m_strDelayed.empty()) m_pOwner->PostDelaySend(m_byId);
          i = count;  // the rest waits for the delayed send
          continue;
        }
        default:
          // Not a known code: the '%' goes out as an ordinary byte, and the byte after it is
          // handled on its own in the next round.
          pair = false;
      }
      if (pair) {
        ++i;
        continue;
      }
    } else if (b == 0 && data) {
      // The data with its check byte, started from the command's second byte.
      std::uint8_t check = count > 1 ? bytes[1] : 0;
      // A zero byte in the command stands for check byte plus data and is not sent itself. With a
      // second command byte of 0x41 and the data 0x31 0x32 the check is 0x41 ^ 0x31 ^ 0x32 = 0x42.
      for (int d = 0; d < dataLen; ++d) check ^= data[d];
      Emit(check, checksum, sum);
      for (int d = 0; d < dataLen; ++d) Emit(data[d], checksum, sum);
      continue;
    }
    Emit(b, checksum, sum);
  }
  if (!m_pPort) {
    SendDDEBuf();
    m_nDdeLimit = 1;
  }
}

// Works on a copy because SendBytes may pause before it reads the bytes, and handlers that run in
// that time can change the caller's buffer, such as a scoreboard message.
void CDevCommPort::SendData(const std::uint8_t* bytes, int count, const std::uint8_t* data, int dataLen) {
  std::uint8_t work[kMaxSendBytes];
  count = bytes ? std::clamp(count, 0, kMaxSendBytes) : 0;
  if (count > 0) std::memcpy(work, bytes, static_cast<std::size_t>(count));
  SendBytes(work, count, data, dataLen);
}

void CDevCommPort::DelaySend() {
  std::string text;
  // Emptied before sending, so that anything found in m_strDelayed afterwards comes from a new
  // delay pair in the piece just sent.
  text.swap(m_strDelayed);
  // In pieces of at most 255 bytes, never splitting a control pair; when a
  // piece defers its rest again, what follows it is held back after that rest.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t n = std::min(text.size() - at, static_cast<std::size_t>(kMaxSendBytes));
    // If the piece would end on a '%', that byte moves to the next piece. With a '%' at index 254
    // of 300 bytes, 254 bytes go out and the next piece starts with the whole pair.
    if (at + n < text.size() && text[at + n - 1] == '%') --n;
    SendBytesNow(reinterpret_cast<const std::uint8_t*>(text.data() + at), static_cast<int>(n), nullptr, 0);
    at += n;
    if (!m_strDelayed.empty()) {
      std::size_t room = kMaxDelayed - std::min(kMaxDelayed, m_strDelayed.size());
      m_strDelayed.append(text, at, std::min(room, text.size() - at));
      return;
    }
  }
}

void CDevCommPort::Enquire() {
  // Sends one enquiry at most: the tally sequence enquiry if one is armed, otherwise the weight
  // enquiry. After the tally enquiry m_bEnqAllowed blocks further ones until WeightComplete finds
  // a sequence number or the wait runs out.
  auto sendEnq = [this] {
    // A tally printer that never answers its sequence enquiry does not stop
    // the scale's enquiries for good: the wait ends after 10 s.
    if (m_bWaitTallySeq && TickCount() - m_nTallyWaitStart >= kTallyWaitMs) {
      m_bWaitTallySeq = false;
      m_bEnqAllowed = true;
    }
    if (!m_bEnqAllowed) return;
    if (m_bTallyEnqArmed) {
      SendBytes(reinterpret_cast<const std::uint8_t*>(m_tenq.data()), static_cast<int>(m_tenq.size()), nullptr, 0);
      m_bTallyEnqArmed = false;
      m_bEnqAllowed = false;
      m_bWaitTallySeq = true;
      m_nTallyWaitStart = TickCount();
      return;
    }
    std::uint64_t now = TickCount();
    // Weight enquiries are kept at least 300 ms apart however often the caller polls; the first
    // one has no predecessor to wait for.
    if (m_bHaveEnq && now - m_nLastEnq < 300) return;
    for (char c : m_enq) SendByte(static_cast<std::uint8_t>(c));
    m_nLastEnq = now;
    m_bHaveEnq = true;
  };
  // In these fill states the line is shared: calls alternate between the weight enquiry and the
  // fill enquiry, so each gets every second poll. The badge branch below uses the same toggle.
  if (m_pFill) {
    int st = m_pFill->GetState();
    if (st == 23 || st == 24 || st == 34 || st == 35) {
      m_bEnqToggle = !m_bEnqToggle;
      if (m_bEnqToggle) sendEnq();
      else SendCmd("FILLENQ");
      return;
    }
  }
  // A badge indicator is asked for badges and weights in turn. If m_bBdgProc is set, badge
  // enquiries stop while a weighing is in process and each poll asks for the weight.
  if (m_bBdgInd && !(m_bBdgProc && m_byWtState == wtstate::InProcess)) {
    m_bEnqToggle = !m_bEnqToggle;
    if (m_bEnqToggle) sendEnq();
    else SendCmd("BDGENQ");
    return;
  }
  sendEnq();
}

// ---------------------------------------------------------------- TCP

void CDevCommPort::OpenSocket() {
  // Also called by the reconnect timer, so an existing socket object and its buffer are used
  // again.
  if (!m_pSocket) m_pSocket = std::make_unique<CDevSocket>(this);
  if (m_sockBuf.empty()) m_sockBuf.resize(kSockBufSize);
  if (m_nIpPort <= 0 || m_nIpPort > 65535) {
    m_strSockError = formatText("Invalid port number %d", m_nIpPort);
    // Reported like any lost connection, but ScheduleReconnect starts no timer for an invalid
    // port, since trying again could not succeed.
    ConnectionLost(0);
    return;
  }
  // Only an immediate failure is handled here; the outcome of an attempt that was started arrives
  // in OnConnect.
  int error = m_pSocket->Connect(m_strIpAddr, static_cast<std::uint16_t>(m_nIpPort));
  if (error != 0) {
    m_strSockError = m_pSocket->LastErrorText();
    ConnectionLost(error);
  }
}

void CDevCommPort::ConnectionLost(int error) {
  m_bConnected = false;
  // A socket that could not be made at all is told in a box, once.
  if (m_pSocket && m_pSocket->CreateFailed() && !m_bCreateShown) {
    m_bCreateShown = true;
    StationMessage("Socket create error", {}, msgbox::Ok);
  }
  if (m_pSocket) m_pSocket->Close();
  // Logged and shown once per outage, not for every failed retry. OnConnect clears the flag and
  // then reports the connection as restored.
  if (!m_bLostShown) {
    m_bLostShown = true;
    std::string text = formatText("%d {%s:%d} {%d %s}", static_cast<int>(m_byId), m_strIpAddr, m_nIpPort, error,
                                  m_strSockError);
    if (ISysLogWriter* log = StationGlobals().pSysLog) log->Write(devevent::ConnectionLost, false, text);
    if (m_pOwner)
      m_pOwner->ShowDeviceStatus(*this, formatText("Device %d: connection lost (%s)", static_cast<int>(m_byId),
                                                   m_strSockError));
  }
  ScheduleReconnect();
}

void CDevCommPort::ScheduleReconnect() {
  if (!m_pSocket || !m_pSocket->alive() || m_nIpPort <= 0 || m_nIpPort > 65535) return;
  unsigned delay = m_nReconnectMs;
  // The delay just taken is doubled for the next attempt: after a connection reset it to 1000,
  // retries follow after 1000, 2000, 4000, 8000, 16000 and then 30000 ms.
  m_nReconnectMs = std::min(m_nReconnectMs * 2, kMaxReconnectMs);
  m_pSocket->setTimer(kReconnectTimer, delay, [this](win::Window& w, unsigned id, std::uint64_t) {
    // The timer is stopped at once, so each failure leads to a single attempt; the next one is
    // scheduled only if this one fails too.
    w.killTimer(id);
    OpenSocket();
  });
}

void CDevCommPort::OnConnect(int error) {
  if (error != 0) {
    m_strSockError = m_pSocket->LastErrorText();
    ConnectionLost(error);
    return;
  }
  m_bConnected = true;
  m_bCreateShown = false;
  // A working connection puts the delay back to one second, so that the next outage is retried
  // quickly.
  m_nReconnectMs = 1000;
  m_strSockError.clear();
  if (m_bLostShown) {
    m_bLostShown = false;
    std::string text = formatText("%d {%s:%d}", static_cast<int>(m_byId), m_strIpAddr, m_nIpPort);
    if (ISysLogWriter* log = StationGlobals().pSysLog) log->Write(devevent::Connected, false, text);
    if (m_pOwner) m_pOwner->ShowDeviceStatus(*this, formatText("Device %d: connected", static_cast<int>(m_byId)));
  }
}

void CDevCommPort::OnSend(int) {}

void CDevCommPort::OnReceive(int error) {
  if (error != 0) {
    m_strSockError = m_pSocket->LastErrorText();
    return;
  }
  // New bytes are appended behind those the poll has not yet taken. ReadDev sets the fill count
  // back to 0 after parsing.
  int room = kSockBufSize - m_nSockFill;
  if (room > 0) {
    long n = m_pSocket->Receive(m_sockBuf.data() + m_nSockFill, static_cast<std::size_t>(room));
    if (n > 0) m_nSockFill += static_cast<int>(n);
    else if (n < 0) m_strSockError = m_pSocket->LastErrorText();
  } else {
    // The poll has not taken the buffer yet: what arrives meanwhile is
    // dropped, so that the line never stays ready unread.
    std::uint8_t scratch[512];
    m_pSocket->Receive(scratch, sizeof scratch);
  }
}

void CDevCommPort::OnClose(int error) {
  m_strSockError = error ? m_pSocket->LastErrorText() : std::string("closed by the peer");
  ConnectionLost(error);
}

void CDevCommPort::CloseSocket() {
  if (m_pSocket) {
    // The timer's callback uses this object, so it is stopped before the socket goes away.
    m_pSocket->killTimer(kReconnectTimer);
    m_pSocket->Close();
  }
  m_pSocket.reset();
  m_sockBuf.clear();
  m_nSockFill = 0;
  m_bConnected = false;
}

// ---------------------------------------------------------------- input

bool CDevCommPort::MarkerAt(const Marker& m, int dot) const {
  // With dot = 1 the marker is looked for one place later, behind an extra decimal point. The
  // comparison with m_nPos keeps the test within the bytes of the current message.
  int at = m.pos + dot;
  return m.chr >= 0 && at <= m_nPos && m_msg[at] == m.chr;
}

// One poll: takes what the channel has, parses it and reports the last message completed. The
// result is that message's length, or 0 if none was completed, in which case kind, unit, mode and
// wtState keep the caller's values.
int CDevCommPort::ReadDev(std::uint8_t* buffer, int size, std::uint8_t& kind, std::uint8_t& status,
                          std::uint8_t& unit, std::uint8_t& mode, std::uint8_t& wtState, std::string& wtText) {
  status = 0;
  int result = 0;
  // Declared out here because bytes points into it until parsing is finished.
  std::vector<std::uint8_t> serial;
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  std::uint8_t dde[255];
  if (m_pPort) {
    serial = m_pPort->Read();
    bytes = serial.data();
    count = serial.size();
  } else if (m_pSocket) {
    bytes = m_sockBuf.data();
    count = static_cast<std::size_t>(m_nSockFill);
  } else if (m_byCommType == 2) {
    if (CDdeDll* dll = m_pOwner ? m_pOwner->GetDdeDll() : nullptr) {
      count = static_cast<std::size_t>(dll->GetData(m_byId, dde, sizeof dde));
      bytes = dde;
    }
  }
  if (count == 0) {
    // A poll without input is the moment when the fill control may take its next step by itself.
    if (m_pFill && m_pFill->PollDue()) m_pFill->NextStep();
  } else {
    result = ParseBytes(bytes, count, buffer, size, kind, status, unit, mode, wtState, wtText);
  }
  m_nSockFill = 0;
  // Counts polls since the last accepted weight, that poll included: it leaves 1, and the fiftieth
  // poll after it reports NoData. The count then starts again. Other messages do not reset it, so
  // a device that sends only those is reported as well.
  if (++m_nNoData > 50) {
    m_byStatus = devstat::NoData;
    status = devstat::NoData;
    m_nNoData = 0;
  }
  return result;
}

int CDevCommPort::ParseBytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t* buffer, int size,
                             std::uint8_t& kind, std::uint8_t& status, std::uint8_t& unit, std::uint8_t& mode,
                             std::uint8_t& wtState, std::string& wtText) {
  // The state is kept in members between calls, so a message may be spread over several polls and
  // one poll may hold several messages. When several are completed, the later one overwrites the
  // results.
  int result = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint8_t b = bytes[k];
    // The first byte decides the kind of message: 1 is a weight, 2 another message. With an empty
    // start set every message is taken as a weight. The start byte itself is stored as part of the
    // message.
    if (m_byMsgKind == 0) {
      m_nPos = 0;
      if (m_wtStart.empty()) {
        m_byMsgKind = 1;
      } else if (Contains(m_wtStart, b)) {
        m_byMsgKind = 1;
        m_byCountdown = 255;
      } else {
        m_byMsgKind = 2;
      }
    }
    m_msg[m_nPos] = b;
    if (m_byMsgKind == 1) {
      // The stop byte starts a countdown over the bytes that still belong to the message. With an
      // offset of 2 it sets 2, the next byte leaves 1 and the one after it gives 0, which
      // completes the weight.
      if (m_byCountdown != 255) --m_byCountdown;
      else if (Contains(m_wtStop, b)) m_byCountdown = m_byStopOff;
      if (m_byCountdown == 0) {
        WeightComplete(buffer, size, result, kind, status, unit, mode, wtState, wtText);
        continue;
      }
    } else if (Contains(m_othStop, b)) {
      OtherComplete(buffer, size, result, kind);
      continue;
    }
    // m_nPos is advanced only for a byte that did not finish the message, so the completing
    // methods find it at the index of the last byte.
    if (++m_nPos >= kMsgSize) m_byMsgKind = 0;  // too long: abandoned
  }
  return result;
}

// Cuts the value field out of the message, refuses what does not fit the layout, then decodes
// markers and tally data and calls NewWeight. The early returns leave result unchanged, so the
// poll counts as one without a weight.
void CDevCommPort::WeightComplete(std::uint8_t* buffer, int size, int& result, std::uint8_t& kind,
                                  std::uint8_t& status, std::uint8_t& unit, std::uint8_t& mode,
                                  std::uint8_t& wtState, std::string& wtText) {
  m_byMsgKind = 0;
  const int pos = m_nPos;
  int dot = 0;
  int end = m_nValStop;
  // A stop position of 255 means up to the byte before the last one. A position of zero or less,
  // or beyond the message, means up to the last byte.
  if (m_nValStop == 255) end = pos - 1;
  else if (m_nValStop <= 0 || m_nValStop > pos) end = pos;
  // Zero suppression spares the last two places: a field 000000 becomes four blanks and 00, and
  // 000120 becomes three blanks and 120.
  int limit = end - 2;
  bool suppress = m_bZspr;
  std::string text;
  for (int i = std::max(m_nValStart, 0); i <= end && i <= pos; ++i) {
    if (m_bDpOffset && m_msg[i] == '.') {
      // The point takes up a place, so the end of the field and the suppression limit move along
      // with it, and dot shifts the markers by one.
      ++end;
      ++limit;
      dot = 1;
    }
    if (suppress) {
      if (i <= limit && m_msg[i] == '0') m_msg[i] = ' ';
      else suppress = false;
    }
    if (text.size() < static_cast<std::size_t>(kMsgSize - 1)) text.push_back(static_cast<char>(m_msg[i]));
    // Adds the point that the device does not send. With two decimals, 01234 gets it once two
    // places remain and becomes 012.34.
    if (m_byInsDec > 0 && end - i == m_byInsDec && text.size() < static_cast<std::size_t>(kMsgSize - 1))
      text.push_back('.');
  }
  // pos is the index of the last byte, so the required length leaves that byte out: a length of 10
  // needs pos 10, or 11 when a point shifted the message. While a tally answer is awaited its own
  // length applies.
  if (m_nWtLen != 0 && !m_bWaitTallySeq && pos != m_nWtLen + dot) return;
  if (m_bWaitTallySeq && m_nTWtLen != 0 && pos != m_nTWtLen + dot) return;
  // A value field without a digit (an indicator's error string, a row of
  // dashes) is no weight: the poll counts as one without data and the weight
  // state stays as it is.
  if (m_byProfType == 0 && text.find_first_of("0123456789") == std::string::npos) return;

  kind = 1;
  wtText = text;
  // The copy leaves out the last byte, has no terminator and shows blanks where zeros were
  // suppressed.
  if (buffer && size > 0) std::memcpy(buffer, m_msg, static_cast<std::size_t>(std::min(pos, size)));
  result = pos;
  // Other profile types get the text only: no markers, no numeric weight and no call of NewWeight.
  if (m_byProfType != 0) {
    m_nNoData = 0;
    return;
  }

  std::uint8_t bits = 0;
  for (int s = 0; s < 4; ++s)
    if (MarkerAt(m_status[s], dot)) bits |= static_cast<std::uint8_t>(1u << s);
  std::uint8_t u = WTU_POUND;
  // The lowest unit number whose marker matches wins; without a match the weight is taken as
  // pounds.
  for (int c = 0; c < WT_UNIT_COUNT; ++c)
    if (MarkerAt(m_unitMk[c], dot)) {
      u = static_cast<std::uint8_t>(c);
      break;
    }
  std::uint8_t md = MarkerAt(m_modeMk[0], dot) ? 0 : MarkerAt(m_modeMk[1], dot) ? 1 : MarkerAt(m_modeMk[2], dot) ? 2 : 0;
  if (m_bBeam) {
    // The beam place holds either the marker for a broken beam, a blank for a free one, or a
    // digit: '2' stores 2 as the beam number and leaves m_bBeamBroken as it was.
    int at = m_beam.pos + dot;
    if (at <= pos) {
      std::uint8_t c = m_msg[at];
      if (m_beam.chr >= 0 && c == m_beam.chr) {
        m_bBeamBroken = true;
      } else if (c == ' ') {
        m_bBeamBroken = false;
        m_byBeamNum = 0;
      } else {
        m_byBeamNum = static_cast<std::uint8_t>(c - '0');
      }
    }
  }
  m_byStatus = bits;
  m_byUnit = u;
  m_byMode = md;
  // The fill control is told of changes only, not of each weight, and before NewWeight sees the
  // new value.
  if (md != m_byLastMode) {
    m_byLastMode = md;
    if (m_pFill) m_pFill->OnModeChange(md);
  }
  status = bits;
  unit = u;
  mode = md;
  wtState = m_byWtState;
  m_wtCur = CWtValue(ParseWeight(text), u);

  if (m_bTally) {
    // The tally markers stand at their own positions, not moved by a point.
    if (MarkerAt(m_tallyOff, 0)) {
      m_bTallyOffline = true;
    } else if (MarkerAt(m_tallyPrt, 0)) {
      m_bTallyPrinted = true;
      m_wtTallyPrinted = m_wtCur;
    }
  }
  if (m_bTmem && m_bWaitTallySeq) {
    // The field TSEQSTART-TSEQSTOP read as a decimal number.
    std::string field;
    for (int i = std::max(m_nTSeqStart, 0); i <= m_nTSeqStop && i <= pos && i < kMsgSize; ++i)
      field.push_back(static_cast<char>(m_msg[i]));
    const std::int32_t seq = TextToLong(field);
    // Zero counts as no answer yet, and the wait goes on. A number ends it, records the weight
    // that came with it and allows enquiries again.
    if (seq != 0) {
      m_nTallySeq = seq;
      m_bWaitTallySeq = false;
      m_wtTallyPrinted = m_wtCur;
      m_bTallyPrinted = true;
      m_bEnqAllowed = true;
    }
  }
  NewWeight();
  m_nNoData = 0;
}

// Handles messages that are not weights: the fill control gets them if there is one, otherwise
// badge input goes to the transaction. In either case the caller receives the raw bytes as kind 2.
void CDevCommPort::OtherComplete(std::uint8_t* buffer, int size, int& result, std::uint8_t& kind) {
  m_byMsgKind = 0;
  const int pos = m_nPos;  // the stop byte's index
  if (m_pFill) {
    // pos + 1 counts the stop byte too, so a pattern may include it, while the fill control is
    // given the length without it.
    if (const char* st = MatchStatus(m_msg, pos + 1)) m_pFill->OnStatus(st, m_msg, pos);
  } else if (m_bBdgInd) {
    const char* st = MatchStatus(m_msg, pos + 1);
    std::string name = st ? st : "";
    // BDGRCV and BDGRCV2 carry input; other states are not passed on. For an eight-byte message
    // pos is 7, and the text is the five bytes at index 2 to 6.
    if ((name == "BDGRCV" || name == "BDGRCV2") && m_pBadgeTran) {
      // Two leading bytes and the stop byte dropped; short messages give an empty text.
      std::string data = pos > 2 ? std::string(reinterpret_cast<const char*>(m_msg + 2), static_cast<std::size_t>(pos - 2))
                                 : std::string();
      char keyClass = pos > 1 ? static_cast<char>(m_msg[1]) : 0;
      // With type 255 the text is taken as a badge, and a leading "*A", 'A' or '*' is removed
      // first. The other types deliver typed input or a control key.
      if (m_byTermTyp == 255) {
        if (data.starts_with("*A")) data.erase(0, 2);
        else if (!data.empty() && (data[0] == 'A' || data[0] == '*')) data.erase(0, 1);
        m_pBadgeTran->BadgeRcvd(m_byId, this, data);
      } else if (data.size() == 4 && data[0] == '*' && data[1] == '[' && data[3] == ']') {
        // A text of the form *[x] is a key and not input: 0x0F sends the zero command, and 0x18
        // restarts the input sequence.
        if (data[2] == 0x0F) SendCmd("ZRO");
        else if (data[2] == 0x18) m_pBadgeTran->RestartSequence();
      } else {
        if (!data.empty() && data[0] == '*') data.erase(0, 1);
        // The 'A' is dropped only for class '3' of BDGRCV; in other input it may belong to what
        // was entered.
        if (name == "BDGRCV" && keyClass == '3' && !data.empty() && data[0] == 'A') data.erase(0, 1);
        m_pBadgeTran->InputRcvd(data, name == "BDGRCV2");
      }
    }
  }
  kind = 2;
  if (buffer && size > 0) std::memcpy(buffer, m_msg, static_cast<std::size_t>(std::min(pos, size)));
  result = pos;
}

// ---------------------------------------------------------------- new weights

void CDevCommPort::Capture(int kind) {
  // Does nothing without a camera. Kind 1 is taken when a load arrives and kind 2 when the scale
  // has returned to idle.
  CVideoCapture* camera = m_pOwner ? m_pOwner->GetCamera() : nullptr;
  if (!camera) return;
  if (kind == 1)
    camera->Capture(formatText("%sMedia/%d/", m_pOwner->GetDataFolder(), 40), 40,
                    formatText("%d", static_cast<int>(m_byHdrIndex)), "Wt", 0, m_byId, 1);
  else
    camera->Capture("", 40, "", "", 0, m_byId, 2);
}

void CDevCommPort::NewWeight() {
  const double w = m_wtCur.GetValue();
  const int wu = m_wtCur.GetUnit();
  const bool motion = (m_byStatus & devstat::Motion) != 0;
  // Stands outside the threshold test, so the fill control hears of a zero weight also on a device
  // without a threshold.
  if (m_pFill && m_pFill->GetState() == 37 && w == 0) m_pFill->OnZeroWeight();
  if (m_bThres) {
    // Both limits are converted to the unit of this weight, so the comparisons hold when the
    // indicator changes units. The state is copied, so calls made below cannot switch the branch
    // in the middle.
    const double thres = m_wtThres.GetAs(wu);
    const double off = m_wtOffScale.GetAs(wu);
    const std::uint8_t state = m_byWtState;
    if (state == wtstate::Idle) {
      // Arrival needs more than the threshold, and the return to idle needs the off-scale weight
      // or less. With 500 and 200, a load counts from just above 500, and 300 keeps the state.
      if (w > thres) {
        m_byWtState = wtstate::Arrived;
        if (m_byLogWt != 0) {
          m_wtHigh = m_wtCur;
          // Zero means that no still weight has been seen yet; the log entry at the end differs on
          // that.
          m_wtFirstStill = CWtValue(0, WTU_POUND);
          m_strLogText.clear();
        }
        Capture(1);
        if (m_bBdgInd) SendCmd("BDGRD");
        if (m_pBadgeTran) m_pBadgeTran->Swipe();
      }
    } else if (w <= off) {
      // Setting 2 logs each weighing, and setting 1 only those for which no text was noted since
      // arrival. The values are converted to the storage unit.
      if (m_byLogWt == 2 || (m_byLogWt == 1 && m_strLogText.empty())) {
        const int su = UnitSettings().GetStorageUnit();
        const std::string unitName(WtUnitText(su));
        double high = m_wtHigh.GetAs(su), still = m_wtFirstStill.GetAs(su);
        if (ISysLogWriter* log = StationGlobals().pSysLog) {
          if (m_wtFirstStill.GetValue() != 0)
            log->Write(devevent::WeightLog, false,
                       formatText("%d {%s} {%g %s} {%g %s}", static_cast<int>(m_byId), m_strLogText, high, unitName,
                                  still, unitName));
          else
            log->Write(devevent::WeightLogNoStill, false,
                       formatText("%d {%s} {%g %s}", static_cast<int>(m_byId), m_strLogText, high, unitName));
        }
      }
      SwipeChildDevices();
      ClearChildMessages();
      if (m_pBadgeTran) {
        // A load that leaves before its transaction reached Done or Unloaded is recorded as a
        // runaway. This comes before Idle, while the transaction has not yet been told that the
        // scale is empty.
        if (state != wtstate::Done && state != wtstate::Unloaded) m_pBadgeTran->LogRunaway();
        m_pBadgeTran->Idle();
      }
      m_byWtState = wtstate::Idle;
      Capture(2);
    } else {
      if (m_byLogWt != 0) {
        if (w > m_wtHigh.GetAs(wu)) m_wtHigh = m_wtCur;
        if (m_wtFirstStill.GetValue() == 0 && !motion) m_wtFirstStill = m_wtCur;
      }
      // At most one step is made per weight, so a load that is still at once becomes Arrived on
      // one weight and Still on the next.
      if (state == wtstate::Arrived && !motion) {
        m_byWtState = wtstate::Still;
        if (m_pBadgeTran && m_bSndBdg) SndDll().Play(m_byHdrIndex, m_strSndBdgWav[0], m_bySndBdgCnt[0]);
      } else if (state == wtstate::Done) {
        // The load counts as driven off once the weight drops more than the threshold below the
        // finished one: 30000 with a threshold of 500 gives less than 29500. The scale need not be
        // empty for that.
        if (w < m_wtDone.GetAs(wu) - thres) {
          SwipeChildDevices();
          m_byWtState = wtstate::Unloaded;
          ClearChildMessages();
        }
      } else if (state == wtstate::Still && SysSettings().byMrec == 1 && !motion) {
        // Set before the command is posted, so that the next still weight does not ask for the
        // same weighing again.
        m_byWtState = wtstate::InProcess;
        if (m_pOwner) m_pOwner->PostOwnerCommand(devcmd::ID_TRAN_WEIGH);
      }
    }
  }
  if (!m_children.empty()) UpdateChildDevices();
}

// ---------------------------------------------------------------- transaction state

void CDevCommPort::SetState(std::uint8_t state) {
  m_byWtState = state;
  if (!m_bSndBdg) return;
  // States 2, 3, 4 and 6 have a sound; others are silent. NewWeight writes m_byWtState directly,
  // so its own steps do not come through here.
  int slot = state == 2 ? 0 : state == 3 ? 1 : state == 4 ? 2 : state == 6 ? 3 : -1;
  if (slot >= 0) SndDll().Play(m_byHdrIndex, m_strSndBdgWav[slot], m_bySndBdgCnt[slot]);
}

void CDevCommPort::ResetState() {
  // The current weight is kept as the reference from which NewWeight recognises that the load has
  // left.
  m_wtDone = m_wtCur;
  SetState(wtstate::Done);
}

void CDevCommPort::ClearChildMessages() {
  for (CDevCommPort* c : m_children) {
    c->m_strMsg[0].clear();
    c->m_strMsg[1].clear();
  }
}

void CDevCommPort::ExitChildDevices() {
  for (CDevCommPort* c : m_children) c->SendCmd("EXIT");
  ResetState();
}

void CDevCommPort::SwipeChildDevices() {
  for (CDevCommPort* c : m_children) c->SendCmd("SWIPE");
}

// ---------------------------------------------------------------- scoreboards

void CDevCommPort::UpdateChildDevices() {
  if (m_bShowCharges) {
    const int wu = m_wtCur.GetUnit();
    const double w = m_wtCur.GetValue(), change = m_wtWtChg.GetAs(wu);
    // Charges are cleared once the load changes: with a finished weight of 20000 and a change of
    // 100, below 19900, or in any case below 100.
    if (w < m_wtDone.GetAs(wu) - change || w < change) {
      m_bShowCharges = false;
      for (CDevCommPort* c : m_children)
        if (c->IsScoreboard()) c->SendCmd("SBCLR");
    }
  }
  for (CDevCommPort* c : m_children) {
    if (c->IsScoreboard()) {
      // A relation below 200 names one parent, whose weights are shown directly. From 200 on
      // several scales can share the board, so it follows the one selected.
      if (c->m_byRelDev < 200 || (m_pOwner && m_pOwner->IsSelectedScale(*this))) c->ShowWeight(*this);
    } else if (c->m_bTermEcho && c->m_bEcho) {
      c->ShowWeight(*this);
    }
  }
}

// Runs on the child and reads the weight from the parent. The child's own timing, message rotation
// and format decide what is sent.
void CDevCommPort::ShowWeight(const CDevCommPort& parent) {
  if (IsScoreboard() && !m_bShowWeights) {
    SendCmd("SBBLANK");
    return;
  }
  std::uint8_t format[kSbCmdRoom];
  const int formatLen = GetCmd(IsScoreboard() ? "SBFMT" : "TERMESTR", format, sizeof format);

  const CWtValue& weight = parent.GetWeight();
  const std::uint64_t now = TickCount();
  // Nothing shown yet counts as an endless time, which makes the first weight due under both
  // rules.
  const std::uint64_t since = m_bShown ? now - m_nLastShow : UINT64_MAX;
  const bool changed = weight.GetValue() != m_wtLastShown.GetAs(weight.GetUnit());
  // A changed weight waits for the shorter interval m_nSbTmMin, so that the board is not flooded;
  // after m_nSbTmAlw it is repeated even if unchanged. Negative settings count as 0.
  const bool due = (changed && since >= static_cast<std::uint64_t>(std::max(m_nSbTmMin, 0))) ||
                   since >= static_cast<std::uint64_t>(std::max(m_nSbTmAlw, 0));
  if (!due) return;
  m_wtLastShown = weight;
  m_nLastShow = now;
  m_bShown = true;

  if (!m_strMsg[0].empty()) {
    // Eight due updates make one phase; phase 0 shows a message and phase 1 the weight. With two
    // messages the sequence is first message, weight, second message, weight.
    if (++m_byRotation > 7) {
      m_byRotation = 0;
      m_byPhase ^= 1;
      if (m_byPhase == 0 && !m_strMsg[1].empty()) m_byMsgIndex ^= 1;
    }
    if (m_byPhase == 0) {
      const std::string& msg = m_strMsg[m_byMsgIndex];
      SendData(reinterpret_cast<const std::uint8_t*>(msg.data()), static_cast<int>(msg.size()), nullptr, 0);
      return;
    }
  }
  if (formatLen == 0) return;
  const std::string_view pattern(reinterpret_cast<const char*>(format), static_cast<std::size_t>(formatLen));
  if (!IsOneNumberFormat(pattern)) {
    // Never half-formatted: the text goes out as it is, and the fault is
    // logged once.
    if (!m_bBadFormatLogged) {
      m_bBadFormatLogged = true;
      if (ISysLogWriter* log = StationGlobals().pSysLog)
        log->Write(devevent::BadScoreboardFormat, false,
                   formatText("%d {%s}", static_cast<int>(m_byId), GetCmdText(IsScoreboard() ? "SBFMT" : "TERMESTR")));
    }
    SendBytes(format, formatLen, nullptr, 0);
    return;
  }
  // Converted to the current display unit, whatever unit the indicator sent.
  const double value = weight.GetAs(UnitSettings().GetCurrentUnit());
  const std::string text = formatText(pattern, value);
  SendBytes(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()), nullptr, 0);
}

// Only a text result counts. A formula that gives no result or a number returns false and leaves
// text as it was.
bool CDevCommPort::EvalText(CTblSet& set, std::string_view formula, std::string& text) {
  const CFormulaResult result = set.EvalFormula(set.ParseFormula(formula), false);
  if (!result || result->GetType() != FLD_STRING) return false;
  text = result->GetText();
  return true;
}

// Returns true as soon as one scoreboard child has the command, even if its formula then gives no
// text. Without a table set the command is sent directly.
bool CDevCommPort::SendChildSB(std::string_view name, CTblSet* set) {
  bool handled = false;
  for (CDevCommPort* c : m_children) {
    if (!c->IsScoreboard()) continue;
    std::uint8_t cmd[kSbCmdRoom];
    const int len = c->GetCmd(name, cmd, sizeof cmd);
    if (len == 0) continue;
    handled = true;
    if (!set) {
      c->SendBytes(cmd, static_cast<int>(std::strlen(reinterpret_cast<const char*>(cmd))), nullptr, 0);
      continue;
    }
    // With a table set the command is one or two formulas, compiled from the
    // stored text: decoding it first would turn a %7C of the formula's own
    // constants into a '|' that splits it.
    const std::string stored = c->GetCmdText(name);
    if (stored.size() >= static_cast<std::size_t>(kSbCmdRoom)) continue;
    const std::string_view text(stored);
    // The search starts at the second character, so a bar in first place is part of the formula.
    // Without a bar the whole text is the first formula.
    const std::size_t bar = text.size() > 1 ? text.find('|', 1) : std::string_view::npos;
    std::string first;
    if (EvalText(*set, text.substr(0, bar), first)) {
      // A new first message drops the old second one and restarts the rotation, so that ShowWeight
      // begins with it. The second formula is evaluated after this and can fill its place again.
      c->m_strMsg[0] = first;
      c->m_strMsg[1].clear();
      c->m_byRotation = c->m_byPhase = c->m_byMsgIndex = 0;
      c->SendData(reinterpret_cast<const std::uint8_t*>(first.data()), static_cast<int>(first.size()), nullptr, 0);
    }
    std::string second;
    if (bar != std::string_view::npos && EvalText(*set, text.substr(bar + 1), second)) c->m_strMsg[1] = second;
  }
  return handled;
}

void CDevCommPort::ShowChildCharges(int kind, CTblSet* set) {
  // Kinds 1, 2 and 255 have commands of their own; every other kind uses SBACCT.
  const char* name = kind == 1 ? "SBCASH" : kind == 2 ? "SBNOCHG" : kind == 255 ? "SBINP" : "SBACCT";
  for (CDevCommPort* c : m_children) {
    if (!c->IsScoreboard() || !set) continue;
    const std::string stored = c->GetCmdText(name);  // a formula, compiled from its stored text
    if (stored.empty() || stored.size() >= static_cast<std::size_t>(kSbChargeRoom)) continue;
    std::string text;
    if (EvalText(*set, stored, text))
      c->SendData(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()), nullptr, 0);
  }
  // UpdateChildDevices compares later weights with this one and sends SBCLR when the load has
  // changed. The weighing state is not touched here.
  m_wtDone = m_wtCur;
  m_bShowCharges = true;
}

void CDevCommPort::SetChildValue(bool show) {
  // Turning this off does not blank a board at once; ShowWeight sends SBBLANK with the parent's
  // next weight.
  for (CDevCommPort* c : m_children)
    if (c->IsScoreboard()) c->m_bShowWeights = show;
}

// ---------------------------------------------------------------- tally printer

void CDevCommPort::SetTally(std::uint8_t offPos, std::string_view offChr, std::uint8_t prtPos,
                            std::string_view prtChr) {
  m_bTally = true;
  m_tallyOff = MakeMarker(offPos, offChr);
  m_tallyPrt = MakeMarker(prtPos, prtChr);
}

// Sets up the enquiry and the answer layout for a printer that reports a sequence number. The
// positions are inclusive indexes into the message, counted from 0.
void CDevCommPort::SetTallyMem(std::string_view enq, std::int32_t wtLen, std::int32_t seqStart,
                               std::int32_t seqStop) {
  m_bTmem = true;
  m_tenq = DecodeCtlString(enq);
  if (m_tenq.size() > static_cast<std::size_t>(kMaxStopBytes)) m_tenq.resize(kMaxStopBytes);
  m_nTWtLen = wtLen;
  m_nTSeqStart = seqStart;
  m_nTSeqStop = seqStop;
}

void CDevCommPort::RequestTallySeq() {
  // Cleared first, so that a later true belongs to this request. The enquiry is only armed here:
  // the next Enquire that may send puts it on the line, and WeightComplete takes the answer.
  m_bTallyPrinted = false;
  // Without a sequence enquiry the printer is never asked, so enquiries are
  // not suspended for an answer that cannot come.
  if (m_bTmem && !m_tenq.empty()) m_bTallyEnqArmed = true;
}
