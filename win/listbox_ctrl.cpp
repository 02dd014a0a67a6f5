/*
 * One class serves both the list box and the combo box: combo_ makes Code pick which message of
 * each pair it answers, and makes Notify pick which notice it sends. The items, the selected index
 * selected_ (-1 for none), a combo's shown text text_ and the limits are guarded by mutex_. Each
 * handler changes them under the lock and releases it before it calls ContentChanged or notifies
 * the parent, so the parent's handler never runs inside the lock. The class library's calls such
 * as AddString go through SendMessage into WindowProc. UserSelect, UserDoubleClick and Typed carry
 * what a user or the automation does, and only these paths send selection or edit notices; changes
 * made by the program send none.
 */
#include "win/listbox_ctrl.h"

#include <algorithm>
#include <cstring>

#include "win/ascii_case.h"
#include "win/mouse.h"

namespace {

constexpr UINT kDoubleClickMessage = 0x0203;  // WM_LBUTTONDBLCLK

// A null lParam reads as empty text.
std::string TextOf(LPARAM lParam) { return lParam != 0 ? std::string(reinterpret_cast<const char*>(lParam)) : ""; }

// Orders texts as the sorted list does: upper-cased bytes, unsigned.
bool SortsBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n) {
    // Equal bytes are passed over in bulk: sorted models share long prefixes.
    const auto [at, other] = std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(n),
                                           b.begin() + static_cast<std::ptrdiff_t>(i));
    i = static_cast<std::size_t>(at - a.begin());
    // std::mismatch compares raw bytes, so a pair that differs only in case stops it; the pair is
    // then compared upper-cased, and the loop goes on past it when the two are equal.
    if (i == n) break;
    const auto x = static_cast<unsigned char>(AsciiToUpper(*at));
    const auto y = static_cast<unsigned char>(AsciiToUpper(*other));
    if (x != y) return x < y;
    ++i;
  }
  return a.size() < b.size();
}

bool BeginsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

CItemListCtrl::CItemListCtrl(DWORD style, std::string text, bool combo)
    : CControlBase(style, std::move(text)), combo_(combo) {}

CItemListCtrl::~CItemListCtrl() { DestroyWindow(); }
CListBox::~CListBox() { DestroyWindow(); }
CComboBox::~CComboBox() { DestroyWindow(); }

LRESULT CItemListCtrl::Insert(std::intptr_t index, const char* text, bool placeByText) {
  LRESULT at = 0;
  {
    std::lock_guard lock(mutex_);
    // A full list refuses the item with LB_ERRSPACE; the limit is set by SetItemLimit.
    if (items_.size() >= limit_) return LB_ERRSPACE;
    const std::string_view added = text != nullptr ? text : "";
    // Only AddString places an item by its text, and only in a sorted list. InsertString keeps the
    // index it is given even when the list is sorted.
    if (placeByText && (Style() & (combo_ ? CBS_SORT : LBS_SORT)) != 0) {
      // After the items that sort the same, so equal texts keep their order.
      index = static_cast<std::intptr_t>(
          items_.UpperBound(added, [](std::string_view t, const Item& item) { return SortsBefore(t, item.text); }));
    } else if (index < 0 || static_cast<std::size_t>(index) > items_.size()) {
      // Any index outside 0..size, -1 among them, appends the item.
      index = static_cast<std::intptr_t>(items_.size());
    }
    items_.insert(static_cast<std::size_t>(index), Item{std::string(added), 0});
    // The selection moves with its item: inserting at or before the selected index shifts it down
    // by one, and -1 stays -1.
    if (selected_ >= index) ++selected_;
    at = static_cast<LRESULT>(index);
  }
  ContentChanged();
  return at;
}

std::intptr_t CItemListCtrl::FindLocked(WPARAM startAfter, std::string_view text, bool exact) const {
  const std::size_t n = items_.size();
  if (n == 0) return -1;
  // Through int, (WPARAM)-1 reads as -1; that, or any index past the end, starts the search at
  // item 0.
  const auto after = static_cast<std::intptr_t>(static_cast<int>(startAfter));
  const std::size_t first = after < 0 || static_cast<std::size_t>(after) >= n ? 0 : static_cast<std::size_t>(after) + 1;
  // One pass: the first match from `first` on, else the first before it.
  std::intptr_t before = -1;
  std::intptr_t found = -1;
  std::size_t i = 0;
  items_.ForEach([&](const Item& item) {
    // Both searches ignore case, and an empty prefix matches every item. With items "ab", "ac" and
    // "b", searching "a" after 0 finds 1, and searching it after 1 wraps round to 0.
    const bool match = found < 0 && (exact ? AsciiEqualNoCase(item.text, text) : BeginsWithNoCase(item.text, text));
    if (match && i >= first) found = static_cast<std::intptr_t>(i);
    if (match && i < first && before < 0) before = static_cast<std::intptr_t>(i);
    ++i;
  });
  return found >= 0 ? found : before;
}

// A combo always notifies its parent; a list box notifies only with LBS_NOTIFY.
void CItemListCtrl::Notify(WORD listCode, WORD comboCode) {
  if (combo_) {
    NotifyParent(comboCode);
  } else if ((Style() & LBS_NOTIFY) != 0) {
    NotifyParent(listCode);
  }
}

bool CItemListCtrl::UserSelect(std::size_t index) {
  {
    // Declared before the lock, so it is destroyed after the lock is released and any repaint
    // happens outside mutex_.
    RepaintWhenChanged repaint(*this);
    std::lock_guard lock(mutex_);
    if (index >= items_.size()) return false;
    repaint.Mark(selected_ != static_cast<int>(index));
    // Choosing the item that is already selected still notifies SELCHANGE; only the repaint is
    // skipped.
    selected_ = static_cast<int>(index);
    if (combo_) text_ = items_[index].text;
  }
  Notify(LBN_SELCHANGE, CBN_SELCHANGE);
  return true;
}

bool CItemListCtrl::UserDoubleClick(std::size_t index) {
  // Only a list box and a simple combo's open list show items to double-click.
  if (combo_ && ComboType() != CBS_SIMPLE) return false;
  if (!UserSelect(index)) return false;
  Notify(LBN_DBLCLK, CBN_DBLCLK);
  return true;
}

LRESULT CItemListCtrl::Typed(const char* typed) {
  // A list box and a drop-down list have no edit part to type into.
  if (!combo_ || ComboType() == CBS_DROPDOWNLIST) return kTypingRefused;
  std::string text = typed != nullptr ? typed : "";
  const DWORD style = Style();
  for (char& c : text) {
    if ((style & CBS_UPPERCASE) != 0) c = AsciiToUpper(c);
    if ((style & CBS_LOWERCASE) != 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  {
    std::lock_guard lock(mutex_);
    // An edit limit of 0 means no limit.
    if (editLimit_ != 0 && text.size() > editLimit_) text.resize(editLimit_);
    text_ = text;
    // The selection follows the text: "RED" selects an item "red", and text that matches no item
    // clears the selection to -1.
    const std::intptr_t found = FindLocked(static_cast<WPARAM>(-1), text_, true);
    selected_ = static_cast<int>(found);
  }
  ContentChanged();
  NotifyParent(CBN_EDITCHANGE);
  return kTypedIn;
}

LRESULT CItemListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == Code(LB_ADDSTRING, CB_ADDSTRING)) return Insert(-1, reinterpret_cast<const char*>(lParam), true);
  if (message == Code(LB_INSERTSTRING, CB_INSERTSTRING)) {
    // Through int, a wParam of -1 appends the item.
    return Insert(static_cast<std::intptr_t>(static_cast<int>(wParam)), reinterpret_cast<const char*>(lParam), false);
  }
  if (message == Code(LB_DELETESTRING, CB_DELETESTRING)) {
    LRESULT left = 0;
    {
      std::lock_guard lock(mutex_);
      // wParam is unsigned, so -1 fails here with LB_ERR. The answer is the count of the items
      // left.
      if (wParam >= items_.size()) return LB_ERR;
      items_.erase(wParam);
      // Deleting the selected item clears the selection; deleting one before it shifts the
      // selection up by one.
      if (selected_ == static_cast<int>(wParam)) {
        selected_ = -1;
      } else if (selected_ > static_cast<int>(wParam)) {
        --selected_;
      }
      left = static_cast<LRESULT>(items_.size());
    }
    ContentChanged();
    return left;
  }
  if (message == Code(LB_RESETCONTENT, CB_RESETCONTENT)) {
    bool changed = false;
    {
      std::lock_guard lock(mutex_);
      // Measured before clearing, since clearing leaves nothing to compare.
      changed = !items_.empty() || selected_ != -1 || (combo_ && !text_.empty());
      items_.clear();
      selected_ = -1;
      if (combo_) text_.clear();
    }
    // An empty list emptied again shows nothing new.
    if (changed) ContentChanged();
    return 0;
  }
  if (message == Code(LB_GETCOUNT, CB_GETCOUNT)) {
    std::lock_guard lock(mutex_);
    return static_cast<LRESULT>(items_.size());
  }
  if (message == Code(LB_GETCURSEL, CB_GETCURSEL)) {
    std::lock_guard lock(mutex_);
    return selected_;
  }
  if (message == Code(LB_SETCURSEL, CB_SETCURSEL)) {
    // As in Windows: an index outside the list clears the selection and answers an error.
    LRESULT answer = 0;
    bool changed = false;
    {
      std::lock_guard lock(mutex_);
      const int oldSelected = selected_;
      // The old text is copied so that a change can be told once the lock is released.
      const std::string oldText = combo_ ? text_ : std::string();
      const auto index = static_cast<int>(wParam);
      if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
        selected_ = -1;
        if (combo_) text_.clear();
        answer = LB_ERR;
      } else {
        selected_ = index;
        if (combo_) text_ = items_[static_cast<std::size_t>(index)].text;
        answer = index;
      }
      changed = selected_ != oldSelected || (combo_ && text_ != oldText);
    }
    // The same selection again shows nothing new.
    if (changed) ContentChanged();
    return answer;
  }
  if (message == Code(LB_GETTEXTLEN, CB_GETLBTEXTLEN)) {
    std::lock_guard lock(mutex_);
    if (wParam >= items_.size()) return LB_ERR;
    return static_cast<LRESULT>(items_[wParam].text.size());
  }
  if (message == Code(LB_GETTEXT, CB_GETLBTEXT)) {
    // The caller's buffer holds LB_GETTEXTLEN + 1 bytes, as the platform asks.
    std::lock_guard lock(mutex_);
    if (wParam >= items_.size() || lParam == 0) return LB_ERR;
    const std::string& item = items_[wParam].text;
    // Copies the terminating zero as well, and answers the length without it.
    std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
    return static_cast<LRESULT>(item.size());
  }
  if (message == Code(LB_GETITEMDATA, CB_GETITEMDATA)) {
    std::lock_guard lock(mutex_);
    if (wParam >= items_.size()) return LB_ERR;
    return static_cast<LRESULT>(items_[wParam].data);
  }
  if (message == Code(LB_SETITEMDATA, CB_SETITEMDATA)) {
    std::lock_guard lock(mutex_);
    if (wParam >= items_.size()) return LB_ERR;
    items_[wParam].data = static_cast<DWORD_PTR>(lParam);
    return TRUE;
  }
  if (message == Code(LB_FINDSTRING, CB_FINDSTRING) || message == Code(LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT)) {
    const bool exact = message == Code(LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT);
    const std::string text = TextOf(lParam);
    std::lock_guard lock(mutex_);
    return FindLocked(wParam, text, exact);
  }
  // A prefix search that wraps round as FindString does; the found item is selected without
  // notifying the parent.
  if (message == Code(LB_SELECTSTRING, CB_SELECTSTRING)) {
    const std::string text = TextOf(lParam);
    std::intptr_t found = -1;
    {
      std::lock_guard lock(mutex_);
      found = FindLocked(wParam, text, false);
      if (found < 0) return LB_ERR;
      selected_ = static_cast<int>(found);
      if (combo_) text_ = items_[static_cast<std::size_t>(found)].text;
    }
    ContentChanged();
    return found;
  }
  if (message == LB_SETTABSTOPS && !combo_) {
    // A count with no array is refused, while a count of 0 clears the tab stops.
    if (wParam != 0 && lParam == 0) return FALSE;
    const auto* stops = reinterpret_cast<const int*>(lParam);
    RepaintWhenChanged repaint(*this);
    repaint.Mark();
    std::lock_guard lock(mutex_);
    tabStops_.assign(stops, stops + (stops != nullptr ? wParam : 0));
    return TRUE;
  }
  if (combo_ && message == CB_LIMITTEXT) {
    std::lock_guard lock(mutex_);
    // A limit of 0 or less is stored as 0, which Typed treats as no limit.
    editLimit_ = static_cast<std::size_t>(static_cast<int>(wParam) > 0 ? static_cast<int>(wParam) : 0);
    return TRUE;
  }
  if (combo_ && message == CB_GETDROPPEDSTATE) {
    std::lock_guard lock(mutex_);
    return dropped_ ? TRUE : FALSE;
  }
  if (combo_ && message == CB_SHOWDROPDOWN) {
    // A simple combo's list is always open: it neither opens nor closes.
    if (ComboType() == CBS_SIMPLE) return TRUE;
    const bool open = wParam != FALSE;
    {
      std::lock_guard lock(mutex_);
      // Asking for the state the list already has changes nothing and sends no notice.
      if (dropped_ == open) return TRUE;
      dropped_ = open;
    }
    ContentChanged();
    NotifyParent(open ? CBN_DROPDOWN : CBN_CLOSEUP);
    return TRUE;
  }
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    const bool gained = message == WM_SETFOCUS;
    // The focus notices go out only as Notify allows, so a list box without LBS_NOTIFY stays
    // silent.
    Notify(gained ? LBN_SETFOCUS : LBN_KILLFOCUS, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
    return 0;
  }
  if (message == ControlItemsMessage()) {
    if (auto* out = reinterpret_cast<std::vector<std::string>*>(lParam)) *out = Items();
    return TRUE;
  }
  if (message == ControlSelectMessage()) {
    return PickForAutomation(
        message, wParam, lParam, [this] { return items_.size(); }, [this](WPARAM index) { return UserSelect(index); });
  }
  if (message == ControlDoubleClickMessage()) {
    // Answered here, before any item is picked, for the same reason UserDoubleClick refuses it.
    if (combo_ && ComboType() != CBS_SIMPLE) return FALSE;
    return PickForAutomation(
        message, wParam, lParam, [this] { return items_.size(); },
        [this](WPARAM index) { return UserDoubleClick(index); });
  }
  if (message == ControlTypeMessage()) return Typed(reinterpret_cast<const char*>(lParam));
  if (message == kDoubleClickMessage && !combo_) {
    // A mouse double-click that arrives on another thread is posted on to the owner thread, so the
    // parent's handler runs there.
    if (!OnOwnerThread()) {
      RepostToOwner(message, wParam, lParam);
      return 0;
    }
    Notify(LBN_DBLCLK, LBN_DBLCLK);
    return 0;
  }
  if (message == WM_SETTEXT && combo_) {
    const std::string text = TextOf(lParam);
    {
      std::lock_guard lock(mutex_);
      // Under the lock, a drop-down list takes only an item's exact text and selects that item;
      // the other combo types take any text without touching the selection. Neither case notifies
      // the parent.
      if (ComboType() == CBS_DROPDOWNLIST) {
        // No edit part: only an item's text can be shown, and it is then selected.
        const std::intptr_t found = FindLocked(static_cast<WPARAM>(-1), text, true);
        if (found < 0) return CB_ERR;
        selected_ = static_cast<int>(found);
        text_ = items_[static_cast<std::size_t>(found)].text;
      } else {
        text_ = text;
      }
    }
    ContentChanged();
    return TRUE;
  }
  // Everything else goes to the base class, including a list box's WM_SETTEXT.
  return CControlBase::WindowProc(message, wParam, lParam);
}

int CItemListCtrl::AddString(const char* text) {
  // Through SendMessage, the class library's calls and raw messages take the same path and keep
  // the same rules.
  return static_cast<int>(SendMessage(Code(LB_ADDSTRING, CB_ADDSTRING), 0, reinterpret_cast<LPARAM>(text)));
}

int CItemListCtrl::InsertString(int index, const char* text) {
  return static_cast<int>(SendMessage(Code(LB_INSERTSTRING, CB_INSERTSTRING), static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(text)));
}

int CItemListCtrl::DeleteString(UINT index) {
  return static_cast<int>(SendMessage(Code(LB_DELETESTRING, CB_DELETESTRING), index, 0));
}

void CItemListCtrl::ResetContent() { SendMessage(Code(LB_RESETCONTENT, CB_RESETCONTENT), 0, 0); }

// Read directly under the lock; no message is sent.
int CItemListCtrl::GetCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(items_.size());
}

int CItemListCtrl::GetCurSel() const {
  std::lock_guard lock(mutex_);
  return selected_;
}

int CItemListCtrl::SetCurSel(int index) {
  return static_cast<int>(SendMessage(Code(LB_SETCURSEL, CB_SETCURSEL), static_cast<WPARAM>(index), 0));
}

DWORD_PTR CItemListCtrl::GetItemData(int index) {
  return static_cast<DWORD_PTR>(SendMessage(Code(LB_GETITEMDATA, CB_GETITEMDATA), static_cast<WPARAM>(index), 0));
}

int CItemListCtrl::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(
      SendMessage(Code(LB_SETITEMDATA, CB_SETITEMDATA), static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

int CItemListCtrl::FindString(int startAfter, const char* text) {
  return static_cast<int>(SendMessage(Code(LB_FINDSTRING, CB_FINDSTRING), static_cast<WPARAM>(startAfter),
                                      reinterpret_cast<LPARAM>(text)));
}

int CItemListCtrl::FindStringExact(int startAfter, const char* text) {
  return static_cast<int>(SendMessage(Code(LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT), static_cast<WPARAM>(startAfter),
                                      reinterpret_cast<LPARAM>(text)));
}

int CItemListCtrl::SelectString(int startAfter, const char* text) {
  return static_cast<int>(SendMessage(Code(LB_SELECTSTRING, CB_SELECTSTRING), static_cast<WPARAM>(startAfter),
                                      reinterpret_cast<LPARAM>(text)));
}

std::string CItemListCtrl::ItemText(int index) const {
  std::lock_guard lock(mutex_);
  // An index outside the list gives an empty text, not an error.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return {};
  return items_[static_cast<std::size_t>(index)].text;
}

std::vector<std::string> CItemListCtrl::Items() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  texts.reserve(items_.size());
  items_.ForEach([&](const Item& item) { texts.push_back(item.text); });
  return texts;
}

BOOL CItemListCtrl::SetTabStops(std::span<const int> stops) {
  // A combo has no handler of its own for LB_SETTABSTOPS, so there this message goes to the base
  // class.
  return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data())));
}

std::vector<int> CItemListCtrl::TabStops() const {
  std::lock_guard lock(mutex_);
  return tabStops_;
}

void CItemListCtrl::SetItemLimit(std::size_t limit) {
  std::lock_guard lock(mutex_);
  // Only later inserts are checked against the limit; the items already in the list stay.
  limit_ = limit;
}

// Takes the same path as a mouse double-click, thread check included.
void CItemListCtrl::DoubleClick() { SendMessage(kDoubleClickMessage, 0, 0); }

int CComboBox::GetLBText(int index, char* buffer) {
  return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}

int CComboBox::GetLBTextLen(int index) {
  return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
}

BOOL CComboBox::LimitText(int limit) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(limit), 0)); }

void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show), 0); }

BOOL CComboBox::GetDroppedState() { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE, 0, 0)); }

LRESULT CItemListCtrl::DialogCode(const MSG*) const {
  // A combo's edit part has a selection of its own.
  const bool editPart = combo_ && ComboType() != CBS_DROPDOWNLIST;
  // Arrow keys and characters always go to the control; a combo with an edit part also reports
  // that it keeps a text selection.
  return DLGC_WANTARROWS | DLGC_WANTCHARS | (editPart ? DLGC_HASSETSEL : 0);
}
