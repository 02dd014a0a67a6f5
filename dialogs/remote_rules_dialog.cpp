/*
 * Edits the remote translation rules kept in the rules file. These are per-title rules that send a
 * remote aircraft whose name holds a given part to a local model, with an optional alternate, plus
 * a default model for each aircraft class. On each show the model combos are filled from the
 * working model table, the rule list is reloaded from the file, and the logged-in session peers
 * are listed with what they announced. Add, remove and validate write through WriteRulesEntry,
 * then rebuild both lists and set rulesChanged_. OK then has RechooseSessionModels reset each
 * eligible peer to its announced aircraft and post it a model re-match. In every combo, item data
 * hold a working-table index plus one, and the blank first item holds 0.
 */
#include "dialogs/remote_rules_dialog.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/base_thread.h"
#include "base/main_thread.h"
#include "base/klib_settings.h"
#include "base/message_box.h"
#include "core/aircraft_type_db.h"
#include "core/big_tables.h"
#include "core/text_fields.h"
#include "dialogs/rules_dialog_colours.h"
#include "dialogs/rules_dialog_common.h"
#include "net/multiplayer_session.h"
#include "net/orv_sok.h"
#include "net/pilot_link.h"
#include "net/way_ids.h"
#include "net/way_record.h"
#include "net/way_table_lock.h"
#include "sim/ai_lock.h"
#include "sim/rules_file.h"
#include "win/ascii_case.h"
#include "win/listbox_ctrl.h"
#include "win/button_ctrl.h"
#include "win/dialog_items.h"
#include "win/messages.h"

// Points at the open dialog. The destructor clears it only while it still names that same dialog.
std::atomic<CPlaneOverriderDlg*> g_pPlaneOverriderDlg{nullptr};

namespace {

// Cap on the characters of each key, model or alternate shown in a rule line. It also sets the
// buffer size for a default-class value read back from the file.
constexpr std::size_t kRuleFieldMax = 111;
// The free-class field holds exactly this many characters or none. OnInitDialog limits its edit to
// this length, and OnValidateDefaults rejects any other length.
constexpr std::size_t kFreeClassChars = 3;
// Joins title part, main model and alternate in a rule-list line. OnRemoveRule and OnSelectRule
// split a line at its first occurrence.
constexpr char kRuleSeparator[] = " >>> ";
constexpr char kRemoteRules[] = "Remote translation rules";
// Tab stops for the tab-separated session lines built in ListSessionAircraft.
constexpr std::array<int, 3> kSessionTabStops = {8, 53, 290};
constexpr char kExplanation[] =
    "Create rules and teach Tavelkor how to assign or fix an ICAO aircraft type to the remote planes that join your "
    "session.\r\r\t\t\tAbsolutely none of the aircrafts and FS files is modified.     Nothing is changed.";

// One working-table model as the combos show it, with its class code kept so a class combo can
// list its own models first.
struct ModelItem {
  std::string text;
  std::string classCode;
};

// The working table as items, read under its lock once for all the combos.
std::vector<ModelItem> WorkingModelItems() {
  std::vector<ModelItem> items;
  AiGuard guard;
  const LocalModelTable& working = g_localModelTables().working;
  // With no allocated table there are no items, so each combo gets only its blank entry.
  if (!working.Allocated()) return items;
  items.reserve(static_cast<std::size_t>(working.count));
  for (const LocalModelRecord& model : working) {
    items.push_back({ModelItemText(model), std::string(FieldText(model.classCode))});
  }
  return items;
}

// A first-letter class takes any code that begins with the class code's first character, and never
// an empty code. Otherwise the code must equal the class code exactly.
bool InClass(const RemoteDefaultClass& modelClass, std::string_view classCode) {
  if (modelClass.byFirstLetter) return !classCode.empty() && classCode.front() == modelClass.code[0];
  return classCode == modelClass.code;
}

// Stores index plus one so that 0 stays free for the blank item; SelectedComboModel subtracts the
// one again. A failed AddString (negative result) gets no data.
void AddModel(CComboBox& combo, const std::string& text, std::size_t index) {
  const int added = combo.AddString(text.c_str());
  if (added >= 0) combo.SetItemData(added, static_cast<DWORD_PTR>(index + 1));
}

// Empties the combo, sets its item limit to kLocalModelSlots, and adds the blank first item with
// data 0. SelectedComboModel reads that item as "no model".
void StartModelCombo(CComboBox& combo) {
  combo.ResetContent();
  combo.SetItemLimit(static_cast<std::size_t>(kLocalModelSlots));
  combo.SetItemData(combo.AddString(" "), 0);
}

// The item text of the first working-table model that `matches`, if any.
template <typename Match>
std::optional<std::string> FirstModelItem(Match matches) {
  // The lock is held for the whole walk. Callers search the returned text in a combo with
  // FindStringExact only after the lock is released.
  AiGuard guard;
  for (const LocalModelRecord& model : g_localModelTables().working) {
    if (matches(model)) return ModelItemText(model);
  }
  return std::nullopt;
}

}  // namespace

CPlaneOverriderDlg::CPlaneOverriderDlg() : CDialogEx(kRemoteRulesTemplate) {}

CPlaneOverriderDlg::~CPlaneOverriderDlg() {
  // Clears the global only if it still names this dialog, so a newer dialog registered there is
  // kept.
  if (g_pPlaneOverriderDlg.load() == this) g_pPlaneOverriderDlg = nullptr;
  DestroyWindow();
}

// Records the two rules-file sections this dialog edits, sets the explanation text and limits the
// free-class edit. The lists themselves are filled on each show, not here.
BOOL CPlaneOverriderDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  remoteAircraftSection_ = kRemoteAircraftsSection;
  remoteDefaultSection_ = kRemoteDefaultSection;
  SetDlgItemTextA(m_hWnd, kRemoteExplanationId, kExplanation);
  if (CComboBox* freeClass = Combo(kRemoteFreeClassId)) freeClass->LimitText(static_cast<int>(kFreeClassChars));
  return TRUE;
}

// dynamic_cast gives null when the id has no control or the control is of another class; every
// caller checks for null.
CComboBox* CPlaneOverriderDlg::Combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }
CListBox* CPlaneOverriderDlg::List(int id) const { return dynamic_cast<CListBox*>(GetDlgItem(id)); }

// Colour messages are offered to AnswerRulesCtlColor first, and only a zero answer falls through
// to the base handling. OnShowWindow runs after the base procedure has handled WM_SHOWWINDOW.
LRESULT CPlaneOverriderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsCtlColorMessage(message)) {
    if (const LRESULT brush = AnswerRulesCtlColor(RulesDialogKind::kRemote, brushes_, m_hWnd, message, wParam, lParam)) {
      return brush;
    }
  }
  const LRESULT result = CDialogEx::WindowProc(message, wParam, lParam);
  if (message == WM_SHOWWINDOW) OnShowWindow(wParam != 0);
  return result;
}

void CPlaneOverriderDlg::OnShowWindow(bool show) {
  if (!show) return;
  // Each showing starts with no pending edits, so OK re-matches session models only after a write
  // in this showing.
  rulesChanged_ = false;
  // Before the aircraft data are loaded there is nothing to list.
  if (g_icaoTypeList().count == 0) return;
  // The combos must be filled before LoadRules, because LoadRules selects the stored default in
  // each class combo.
  FillDefaultRuleCombos();
  LoadRules();
  ListSessionAircraft();
}

// Reads the working table once. Each class combo gets its class's models first and then all the
// others, each tagged with its table index, so the index survives the reordering. The free-class,
// main and alternate combos get every model in table order. Every combo is left on its blank item.
void CPlaneOverriderDlg::FillDefaultRuleCombos() {
  const std::vector<ModelItem> items = WorkingModelItems();
  for (const RemoteDefaultClass& modelClass : kRemoteDefaultClasses) {
    CComboBox* combo = Combo(modelClass.comboId);
    if (combo == nullptr) continue;
    // Redraw stays off until the guard leaves scope at the end of this iteration.
    RedrawSuspended quiet(combo);
    StartModelCombo(*combo);
    // The class's own models first, then every other one.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (InClass(modelClass, items[i].classCode)) AddModel(*combo, items[i].text, i);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!InClass(modelClass, items[i].classCode)) AddModel(*combo, items[i].text, i);
    }
    combo->SetCurSel(0);
  }
  for (const int id : {kRemoteFreeClassModelId, kRemoteMainModelId, kRemoteAlternateModelId}) {
    CComboBox* combo = Combo(id);
    if (combo == nullptr) continue;
    RedrawSuspended quiet(combo);
    StartModelCombo(*combo);
    for (std::size_t i = 0; i < items.size(); ++i) AddModel(*combo, items[i].text, i);
    combo->SetCurSel(0);
  }
}

// Lists each visible peer of kind 'P' whose way reports logged in, as " \tclass -
// type\ttitle\tcallsign". Each line keeps the peer's way-table index as item data for
// OnSelectSessionAircraft.
void CPlaneOverriderDlg::ListSessionAircraft() {
  CListBox* list = List(kRemoteSessionListId);
  if (list == nullptr) return;
  RedrawSuspended quiet(list);
  list->ResetContent();
  list->SetTabStops(kSessionTabStops);
  // With no session peers the list stays empty and the way-table lock is never taken.
  if (CountSessionPeers().total == 0) return;
  std::vector<std::pair<std::string, int>> lines;
  {
    // Lines are built under the lock and added to the list box only after it is released, so no
    // window call is made while holding it.
    WayTableGuard guard;
    const WayTableArray& table = WayTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const WayRecord& record = table[i];
      if ((record.stateFlags & kWayInvisible) != 0 || record.peerKind != 'P') continue;
      if (record.way == nullptr || (record.way->LoggedInBits() & kWayLoggedIn) == 0) continue;
      std::string line = " \t";
      line.append(FieldText(record.announced.classCode)).append(" - ").append(FieldText(record.announced.icaoType));
      line.append("\t").append(FieldText(record.announced.title)).append("\t").append(FieldText(record.callsign));
      lines.emplace_back(std::move(line), static_cast<int>(i));
    }
  }
  for (const auto& [line, way] : lines) {
    const int added = list->AddString(line.c_str());
    if (added >= 0) list->SetItemData(added, static_cast<DWORD_PTR>(way));
  }
}

// Lists the aircraft-section entries. Each "key=value" becomes "key >>> main", or "key >>> main
// >>> alternate" when the value is "main{{alternate}}"; for example "Cessna=C172{{C182}}" shows as
// "Cessna >>> C172 >>> C182". Entries without '=' are skipped. An empty key, an empty value
// without braces, or a "{{" with no later "}}" reports a corrupt file and ends the whole method at
// that line.
void CPlaneOverriderDlg::LoadRules() {
  CListBox* rules = List(kRemoteRuleListId);
  if (rules == nullptr) return;
  {
    RedrawSuspended quiet(rules);
    rules->ResetContent();
    RulesFile file;
    // A file that does not load ends the whole method, so the default combos are not set either.
    if (file.Load(RulesFilePath()) == 0) return;
    int added = 0;
    std::array<char, RulesFile::kEntryMax + 1> entry{};
    for (int r = file.GetNextEntry(kRemoteAircraftsSection, entry.data(), entry.size(), true);
         r == RulesFile::kEntryFound;
         r = file.GetNextEntry(kRemoteAircraftsSection, entry.data(), entry.size(), false)) {
      const std::string_view text(entry.data());
      const std::size_t equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      // The key is cut to kRuleFieldMax characters for display only; the file keeps it whole.
      const std::string_view key = text.substr(0, std::min(equals, kRuleFieldMax));
      if (key.empty()) {
        PrintCorruptRulesLine("DTRE10", kRemoteRules);
        return;
      }
      const std::string_view value = text.substr(equals + 1);
      std::string line(key);
      line.append(kRuleSeparator);
      const std::size_t open = value.find("{{");
      if (open == std::string_view::npos) {
        if (value.empty()) {
          PrintCorruptRulesLine("DTRE11", kRemoteRules);
          return;
        }
        line.append(value.substr(0, kRuleFieldMax));
      } else {
        // The search for "}}" starts after "{{". So "X{{}}" has an empty alternate and is listed
        // as "key >>> X".
        const std::size_t close = value.find("}}", open + 2);
        if (close == std::string_view::npos) {
          PrintCorruptRulesLine("DTRE12", kRemoteRules);
          return;
        }
        // A value that begins with "{{" has an empty main, which gives "key >>>  >>> alternate".
        line.append(value.substr(0, std::min(open, kRuleFieldMax)));
        const std::string_view alternate = value.substr(open + 2, std::min(close - open - 2, kRuleFieldMax));
        if (!alternate.empty()) line.append(kRuleSeparator).append(alternate);
      }
      if (rules->AddString(line.c_str()) >= 0) ++added;
    }
    char count[32];
    std::snprintf(count, sizeof count, "%d rules loaded", added);
    SetDlgItemTextA(m_hWnd, kRemoteRuleCountId, count);
  }

  // The listing's RulesFile has gone out of scope, so the file is loaded again to read the default
  // section.
  RulesFile file;
  if (file.Load(RulesFilePath()) == 0) return;
  for (const RemoteDefaultClass& modelClass : kRemoteDefaultClasses) {
    CComboBox* combo = Combo(modelClass.comboId);
    if (combo == nullptr) continue;
    std::array<char, kRuleFieldMax + 1> value{};
    if (file.GetKeyString(kRemoteDefaultSection, modelClass.code, value.data(), value.size()) != RulesFile::kKeyFound) {
      continue;
    }
    // The match is a case-insensitive substring of a working model title, and the first such model
    // in table order wins. For example, a stored "boeing 73" selects the title "Boeing 737-800". A
    // value found in no title, or an item the combo lacks, selects the blank item.
    const std::string wanted = AsciiUpper(value.data());
    const std::optional<std::string> item = FirstModelItem([&](const LocalModelRecord& model) {
      return AsciiUpper(FieldText(model.title)).find(wanted) != std::string::npos;
    });
    const int found = item ? combo->FindStringExact(-1, item->c_str()) : CB_ERR;
    combo->SetCurSel(found >= 0 ? found : 0);
  }
}

// A title part shorter than kRuleTitlePartMin, or one refused by AcceptTitlePart, writes nothing,
// and so does a pick whose index is no longer in the table. A main with an alternate is stored as
// "main{{alternate}}", which LoadRules splits back.
void CPlaneOverriderDlg::OnAddRule() {
  const std::string titlePart = TrimmedControlText(*this, kRemoteTitlePartId, kRuleTitlePartMax);
  if (titlePart.size() < static_cast<std::size_t>(kRuleTitlePartMin)) {
    ShowMessage(kRulesInformationTitle, "Only aircraft names with at least %d characters are taken into account.",
                kRuleTitlePartMin);
    return;
  }
  if (!AcceptTitlePart(titlePart)) return;
  const ComboModelPick main = SelectedComboModel(Combo(kRemoteMainModelId));
  const ComboModelPick alternate = SelectedComboModel(Combo(kRemoteAlternateModelId));
  if (!main.ok || !alternate.ok) return;
  if (!main.title) {
    // Without a main model the rule goes, whatever the alternate.
    WriteRulesEntry(kRemoteAircraftsSection, titlePart.c_str(), nullptr);
  } else if (alternate.title) {
    const std::string value = *main.title + "{{" + *alternate.title + "}}";
    WriteRulesEntry(kRemoteAircraftsSection, titlePart.c_str(), value.c_str());
  } else {
    WriteRulesEntry(kRemoteAircraftsSection, titlePart.c_str(), main.title->c_str());
  }
  // Both lists are rebuilt from the file, so they show what was actually written.
  LoadRules();
  ListSessionAircraft();
  rulesChanged_ = true;
}

// Deletes the key read from the text before the first " >>> " of the selected line. A null value
// removes that key from the section.
void CPlaneOverriderDlg::OnRemoveRule() {
  CListBox* rules = List(kRemoteRuleListId);
  if (rules == nullptr) return;
  const int selected = rules->GetCurSel();
  if (selected < 0) return;
  // The title part as the selection takes it: a '>' of its own stays in it.
  const std::string line = rules->ItemText(selected);
  const std::size_t end = line.find(kRuleSeparator);
  if (end == std::string::npos) return;
  const std::string titlePart = TrimmedText(std::string_view(line).substr(0, end));
  WriteRulesEntry(kRemoteAircraftsSection, titlePart.c_str(), nullptr);
  LoadRules();
  ListSessionAircraft();
  rulesChanged_ = true;
}

// Needs an exact title match, unlike the substring match used for defaults. A title that matches
// no model, or an item the combo lacks, leaves the current selection as it was.
void CPlaneOverriderDlg::SelectModelByTitle(int comboId, std::string_view title) {
  CComboBox* combo = Combo(comboId);
  if (combo == nullptr) return;
  const std::optional<std::string> item =
      FirstModelItem([&](const LocalModelRecord& model) { return FieldText(model.title) == title; });
  if (!item) return;
  if (const int found = combo->FindStringExact(-1, item->c_str()); found >= 0) combo->SetCurSel(found);
}

// Splits the selected rule line back into the add-rule fields. For example, "Cessna >>> C172 >>>
// C182" sets the title field to "Cessna" and selects the models titled "C172" and "C182".
void CPlaneOverriderDlg::OnSelectRule() {
  CListBox* rules = List(kRemoteRuleListId);
  if (rules == nullptr) return;
  const int selected = rules->GetCurSel();
  if (selected < 0) return;
  const std::string line = rules->ItemText(selected);
  const std::size_t first = line.find(kRuleSeparator);
  if (first == std::string::npos) return;
  SetDlgItemTextA(m_hWnd, kRemoteTitlePartId, line.substr(0, first).c_str());
  const std::string_view rest = std::string_view(line).substr(first + std::char_traits<char>::length(kRuleSeparator));
  const std::size_t second = rest.find(kRuleSeparator);
  SelectModelByTitle(kRemoteMainModelId, rest.substr(0, second));
  // Without an alternate, the alternate combo keeps whatever it had selected.
  if (second != std::string_view::npos) {
    SelectModelByTitle(kRemoteAlternateModelId, rest.substr(second + std::char_traits<char>::length(kRuleSeparator)));
  }
}

void CPlaneOverriderDlg::OnSelectSessionAircraft() {
  CListBox* list = List(kRemoteSessionListId);
  if (list == nullptr) return;
  const int selected = list->GetCurSel();
  if (selected < 0) return;
  const auto way = static_cast<std::intptr_t>(list->GetItemData(selected));
  std::string title;
  {
    WayTableGuard guard;
    // The stored index is looked up again under the lock. If PeerWayRecord finds no record,
    // nothing changes, and the title is copied out before the lock is released.
    const WayRecord* record = PeerWayRecord(static_cast<std::int32_t>(way));
    if (record == nullptr) return;
    title = std::string(FieldText(record->announced.title));
  }
  SetDlgItemTextA(m_hWnd, kRemoteTitlePartId, title.c_str());
}

// Writes each class combo's pick to the default section; a blank pick deletes that class's key. A
// free-class code of exactly three characters that TitlePartReadsBack accepts gets the free-class
// combo's model. A wrong length only shows a message.
void CPlaneOverriderDlg::OnValidateDefaults() {
  for (const RemoteDefaultClass& modelClass : kRemoteDefaultClasses) {
    const ComboModelPick pick = SelectedComboModel(Combo(modelClass.comboId));
    // A pick whose index is no longer in the table returns here: classes written before it stay
    // written, but the lists are not reloaded and rulesChanged_ is not set.
    if (!pick.ok) return;
    WriteRulesEntry(kRemoteDefaultSection, modelClass.code, pick.title ? pick.title->c_str() : nullptr);
  }
  const std::string freeClass = TrimmedControlText(*this, kRemoteFreeClassId, kFreeClassChars);
  if (!freeClass.empty()) {
    if (freeClass.size() != kFreeClassChars) {
      ShowMessage(kRulesInformationTitle,
                  "The field 'Other engines' must have 0 or 3 characters\rActually it is %s and (%d chars)",
                  freeClass.c_str(), static_cast<int>(freeClass.size()));
    } else if (TitlePartReadsBack(freeClass)) {
      const ComboModelPick pick = SelectedComboModel(Combo(kRemoteFreeClassModelId));
      if (pick.ok) WriteRulesEntry(kRemoteDefaultSection, freeClass.c_str(), pick.title ? pick.title->c_str() : nullptr);
    } else {
      // The code has already failed TitlePartReadsBack, so this call only shows the refusal
      // message.
      AcceptTitlePart(freeClass);
    }
  }
  LoadRules();
  ListSessionAircraft();
  rulesChanged_ = true;
}

// For each logged-in 'P' peer that is not flagged kWayLoggedInPeer and announced a title, copies
// the announced title, type and category into current under the way-table lock. Each such way is
// then sent a kSimPilotMatchModel request through the main thread, and the method returns how many
// were sent.
int CPlaneOverriderDlg::RechooseSessionModels() {
  std::vector<COrvSok*> ways;
  {
    WayTableGuard guard;
    for (WayRecord& record : WayTable()) {
      if (record.peerKind != 'P' || record.way == nullptr) continue;
      const DWORD bits = record.way->LoggedInBits();
      if ((bits & kWayLoggedIn) == 0 || (bits & kWayLoggedInPeer) != 0) continue;
      // Only the newer families announce an aircraft; the others keep theirs.
      if (FieldText(record.announced.title).empty()) continue;
      record.current.title = record.announced.title;
      record.current.icaoType = record.announced.icaoType;
      record.current.category = record.announced.category;
      ways.push_back(record.way);
    }
  }
  // A post may wait for room in the way's queue: never under the lock.
  for (COrvSok* way : ways) {
    CBaseThread::Post(Klib().mainThread, way, THRDMSG_SIMPILOT, kSimPilotMatchModel, 0, kRemoteRechoiceTag);
  }
  return static_cast<int>(ways.size());
}

void CPlaneOverriderDlg::OnOK() {
  // Models are re-matched only if this showing wrote a rule or a default. The dialog is hidden,
  // not destroyed.
  if (rulesChanged_) RechooseSessionModels();
  rulesChanged_ = false;
  ShowWindow(SW_HIDE);
}

// Cancel only hides the dialog. Rules already written stay in the file, and no re-match is sent.
void CPlaneOverriderDlg::OnCancel() { ShowWindow(SW_HIDE); }

// Each handled id returns TRUE whatever its notification code, but acts only on a click or a
// selection change. All other ids go to the base class.
BOOL CPlaneOverriderDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const WORD code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case kRemoteAddRuleId:
      if (code == BN_CLICKED) OnAddRule();
      return TRUE;
    case kRemoteRemoveRuleId:
      if (code == BN_CLICKED) OnRemoveRule();
      return TRUE;
    case kRemoteValidateDefaultsId:
      if (code == BN_CLICKED) OnValidateDefaults();
      return TRUE;
    case kRemoteRuleListId:
      if (code == LBN_SELCHANGE) OnSelectRule();
      return TRUE;
    case kRemoteSessionListId:
      if (code == LBN_SELCHANGE) OnSelectSessionAircraft();
      return TRUE;
    default:
      return CDialogEx::OnCommand(wParam, lParam);
  }
}
