// Every text the program's dialogs show, in English, French and Spanish, fits
// the rectangle its template gives it in the dialog font: the labels, the
// buttons, the check boxes and radio buttons (less their box), the group
// boxes' captions and the items of the combo boxes (less the arrow), as the
// running program holds them, measured with the platform's own text measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_client_fixture.h"
#include "win/codepage.h"
#include "win/dialog_template.h"
#include "win/gdi.h"
#include "win/resources.h"
#include "win/styles.h"

namespace {

// The templates built into the program: res/dialogs/<id>.dlg.
std::set<UINT> ProgramTemplates() {
  std::set<UINT> ids;
  for (const EmbeddedFile& file : EmbeddedFiles()) {
    UINT id = 0;
    char end = 0;
    if (std::sscanf(std::string(file.name).c_str(), "dialogs/%u.dl%c", &id, &end) == 2 && end == 'g') ids.insert(id);
  }
  return ids;
}

// What the standard controls keep for themselves, as they paint: a push
// button's raised edge, a check box's or radio button's box and the gap after
// it, a group box's margins around its caption, a combo's edges, arrow and
// field margin.
constexpr int kPushEdges = 4;
constexpr int kCheckBox = 13 + 4;
constexpr int kGroupMargins = 16;
constexpr int kComboChrome = 4 + 16 + 3;

// Combos whose items are data, not the program's texts: installed models,
// ICAO types and airlines, sound devices. Their lists are as wide as the data.
const std::set<std::pair<UINT, int>> kDataCombos = {
    {7048, 9177}, {7048, 9178}, {7048, 9168}, {7048, 9169}, {7048, 9170}, {7048, 9171}, {7048, 9172},
    {7048, 9173}, {7048, 9174}, {7048, 9175}, {7048, 9176}, {7048, 7179}, {7049, 7160}, {7049, 7167},
    {7060, 1108}, {7060, 1109}};

std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    const char next = field[++i];
    text += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return Utf8ToCp1252(text);
}

// One text a control shows: its own, or one item of its list.
struct ShownText {
  UINT dialog = 0;
  int control = 0;
  bool item = false;
  std::string text;
  bool operator<(const ShownText& other) const {
    return std::tie(dialog, control, item, text) < std::tie(other.dialog, other.control, other.item, other.text);
  }
};

// The texts of a dump's controls and of its combo boxes' items.
std::set<ShownText> TextsOfDump(const std::vector<std::string>& dump) {
  std::set<ShownText> texts;
  ShownText current;
  bool combo = false;
  for (const std::string& line : dump) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "control") {
      current = ShownText{};
      std::string kind;
      in >> current.dialog >> current.control >> kind;
      combo = kind == "kind=combo";
      const std::size_t text = line.find(" text=");
      if (text == std::string::npos) continue;
      current.text = Unescaped(line.substr(text + 6));
      if (!current.text.empty()) texts.insert(current);
    } else if (word == "item" && combo) {
      std::size_t index = 0;
      in >> index;
      const std::size_t at = line.find(' ', line.find(' ') + 1);
      ShownText item = current;
      item.item = true;
      item.text = at == std::string::npos ? std::string() : Unescaped(line.substr(at + 1));
      if (!item.text.empty()) texts.insert(item);
    } else if (word == "window") {
      current = ShownText{};
      combo = false;
    }
  }
  return texts;
}

// The platform's measure in the dialog font.
class DialogFontMeasure {
 public:
  DialogFontMeasure() : dc_(CreateCompatibleDC(0)) { SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT)); }
  ~DialogFontMeasure() { DeleteDC(dc_); }
  DialogFontMeasure(const DialogFontMeasure&) = delete;
  DialogFontMeasure& operator=(const DialogFontMeasure&) = delete;
  // One line: its width and height.
  SIZE Line(const std::string& text, UINT format) const {
    RECT rect{0, 0, 0, 0};
    DrawTextA(dc_, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_SINGLELINE | DT_CALCRECT);
    return SIZE{rect.right, rect.bottom};
  }
  // Broken at words within `width`: the widest line and the height of them all.
  SIZE Wrapped(const std::string& text, int width, UINT format) const {
    RECT rect{0, 0, width, 0};
    DrawTextA(dc_, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_WORDBREAK | DT_CALCRECT);
    return SIZE{rect.right, rect.bottom};
  }

 private:
  HDC dc_;
};

// "" when the text fits its control's rectangle, else what it needs against what it has.
std::string Misfit(const DialogFontMeasure& measure, const ControlTemplate& control, const ShownText& shown) {
  const int width = control.rect.right - control.rect.left;
  const int height = control.rect.bottom - control.rect.top;
  const auto against = [](SIZE needed, int roomWidth, int roomHeight) -> std::string {
    if (needed.cx <= roomWidth && needed.cy <= roomHeight) return "";
    return std::to_string(needed.cx) + "x" + std::to_string(needed.cy) + " in " + std::to_string(roomWidth) + "x" +
           std::to_string(roomHeight);
  };
  if (shown.item) {
    if (kDataCombos.count({shown.dialog, control.id}) != 0) return "";
    return against(measure.Line(shown.text, DT_NOPREFIX), width - kComboChrome, height);
  }
  if (control.kind == "static") {
    const DWORD type = control.style & SS_TYPEMASK;
    const UINT prefix = (control.style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0;
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (control.style & SS_CENTERIMAGE) != 0) {
      return against(measure.Line(shown.text, prefix | DT_EXPANDTABS), width, height);
    }
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) return "";
    return against(measure.Wrapped(shown.text, width, prefix | DT_EXPANDTABS), width, height);
  }
  if (control.kind == "checkbox" || control.kind == "radio") {
    if ((control.style & BS_MULTILINE) != 0) {
      return against(measure.Wrapped(shown.text, width - kCheckBox, 0), width - kCheckBox, height);
    }
    return against(measure.Line(shown.text, 0), width - kCheckBox, height);
  }
  if (control.kind == "button") {
    if ((control.style & (BS_BITMAP | BS_ICON)) != 0) return "";
    if ((control.style & BS_TYPEMASK) == BS_GROUPBOX) return against(measure.Line(shown.text, 0), width - kGroupMargins, height);
    return against(measure.Line(shown.text, 0), width - kPushEdges, height);
  }
  return "";
}

class TextsFit : public ClientEndToEnd {
 protected:
  // Every text of every dialog as the running program holds it now.
  void Gather() {
    const std::vector<std::string> dump = automation_.Request("dump");
    for (const ShownText& shown : TextsOfDump(dump)) shown_.insert(shown);
    for (const std::string& line : dump) {
      UINT window = 0;
      if (std::sscanf(line.c_str(), "window %u ", &window) == 1) windows_.insert(window);
    }
  }
  std::set<ShownText> shown_;
  std::set<UINT> windows_;
};

TEST_F(TextsFit, EveryTextOfTheDialogsFitsItsRectangleInTheThreeLanguages) {
  AppendSettings("[SETUP]\r\nLanguage=0\r\n");
  ASSERT_NO_FATAL_FAILURE(StartInSession());
  ASSERT_NO_FATAL_FAILURE(CloseTypeChooser());
  Gather();
  // The main setup fills itself on its first show; its language list changes its texts.
  Ask("command 7055 32801");
  ASSERT_TRUE(Shows("window 7005 visible=1")) << client_->Stderr();
  Gather();
  Ask("select 7005 7102 1");
  ASSERT_TRUE(Shows("control 7005 7089 kind=button visible=1 enabled=1 text=Enregistrer"));
  Gather();
  Ask("select 7005 7102 2");
  ASSERT_TRUE(Shows("control 7005 7089 kind=button visible=1 enabled=1 text=Grabar"));
  Gather();
  // The voice settings fill their lists when they open; the network setup is made then.
  Ask("click 7005 7242");
  ASSERT_TRUE(Shows("window 7060 visible=1")) << client_->Stderr();
  Ask("command 7055 32838");
  ASSERT_TRUE(Shows("window 134 visible=1")) << client_->Stderr();
  Gather();
  Quit();

  InstallDialogTemplates();
  std::map<std::pair<UINT, int>, ControlTemplate> controls;
  const std::set<UINT> templates = ProgramTemplates();
  for (const UINT id : templates) {
    std::string error;
    const std::optional<DialogTemplate> parsed = FindDialogTemplate(id, error);
    ASSERT_TRUE(parsed.has_value()) << id << ": " << error;
    for (const ControlTemplate& control : parsed->controls) controls[{id, control.id}] = control;
  }
  const DialogFontMeasure measure;
  std::vector<std::string> misfits;
  for (const ShownText& shown : shown_) {
    const auto control = controls.find({shown.dialog, shown.control});
    if (control == controls.end()) continue;
    const std::string misfit = Misfit(measure, control->second, shown);
    if (!misfit.empty()) {
      misfits.push_back(std::to_string(shown.dialog) + " " + std::to_string(shown.control) + " \"" +
                        Cp1252ToUtf8(shown.text) + "\" " + misfit);
    }
  }
  SetDialogTemplateLoader(nullptr);
  EXPECT_EQ(templates.size(), 18u);
  EXPECT_EQ(windows_, templates) << "every dialog was measured";
  std::ostringstream listed;
  for (const std::string& misfit : misfits) listed << "\n  " << misfit;
  EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << listed.str();
}

}  // namespace
