/*
 * Voice settings dialog. It reads push-to-talk keys, joystick button and number, input and output
 * levels, and device labels from the setup settings, gives them to the voice engine at init, and
 * saves them on OK. Each slider is drawn with coloured level bands, and its callback turns a
 * position into a dB gain that is applied to the engine and shown at once. The device combos are
 * filled by the engine through ComboDeviceList once voice has started, and OK restarts voice only
 * when a device really changed. The engine, restart and started hooks come from
 * VoiceSettingsActions, which SetVoiceSettingsActions can replace before a dialog is built.
 */
#include "dialogs/voice_settings_dialog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "base/klib_settings.h"
#include "core/settings.h"
#include "core/settings_keys.h"
#include "voice/voice_engine.h"
#include "voice/voice_gain.h"
#include "voice/voice_system.h"
#include "win/brush.h"
#include "win/button_ctrl.h"
#include "win/device_context.h"
#include "win/edit_ctrl.h"
#include "win/focus.h"
#include "win/gdi_objects.h"
#include "win/keys.h"
#include "win/listbox_ctrl.h"
#include "win/messages.h"
#include "win/system_metrics.h"

std::atomic<CVoiceSettingsDlg*> g_pVoiceSettingsDlg{nullptr};

namespace {

// Key codes that reach the window as command codes.
constexpr WORD kSelectAllOfControl = 0;
constexpr WORD kKeyTab = 9;
constexpr WORD kKeyEnter = 13;
constexpr WORD kKeyEscape = 27;

// Tick frequency given to both sliders by SetUpSlider.
constexpr int kSliderTicks = 15;
constexpr COLORREF kLabelBackground = 0x34261E;
// The labels without a use of their own (the template gives them these ids).
constexpr int kFirstLabelId = 65001;
constexpr int kLastLabelId = 65006;
// Controls drawn on the label background, as well as the unused labels; see ControlColour.
constexpr std::array<int, 6> kColouredControls = {kVoiceInputLevelTextId, kVoiceOutputLevelTextId,
                                                   kVoiceJoystickButtonId, kVoiceKeysWinId,
                                                   kVoiceKeysCapitalId,    kVoiceEnabledId};
// These combos, and the edit and list children inside them, get the label background.
constexpr std::array<int, 3> kColouredCombos = {kVoiceInputDeviceId, kVoiceOutputDeviceId, kVoiceJoystickNumberId};

// A slider range from low to high, painted as a gradient from start to end colour. Bands are added
// in array order.
struct LevelBand {
  int low;
  int high;
  COLORREF start;
  COLORREF end;
};
// Red under everything, then black through green and yellow to orange and red.
constexpr std::array<LevelBand, 6> kLevelBands = {{{0, 500, 0x0000FF, 0x0000FF},
                                                   {0, 200, 0x000000, 0x006400},
                                                   {200, 300, 0x006400, 0x008000},
                                                   {300, 400, 0x008000, 0x00FFFF},
                                                   {400, 450, 0x00FFFF, 0x00A5FF},
                                                   {450, 500, 0x00A5FF, 0x0000FF}}};

// A function-local static, so the defaults are built on first use. SetVoiceSettingsActions
// replaces them, and each dialog takes them in its constructor.
VoiceSettingsActions& Actions() {
  static VoiceSettingsActions actions = DefaultVoiceSettingsActions();
  return actions;
}

// GetKeyState sets the sign bit while the key is down, so a negative result means Shift is held.
bool ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

// A device combo as the engine fills it.
class ComboDeviceList final : public VoiceDeviceList {
 public:
  explicit ComboDeviceList(CComboBox& combo) : combo_(combo) {}
  void Clear() override { combo_.ResetContent(); }
  void SetRedraw(bool on) override { combo_.SetRedraw(on ? TRUE : FALSE); }
  void Add(const std::string& label) override { combo_.AddString(label.c_str()); }

 private:
  CComboBox& combo_;
};

// A missing key gives kVoiceLevelDefault. A negative stored int wraps to a large unsigned value,
// which SetUpSlider caps at kVoiceLevelMax.
std::uint32_t ReadLevel(const char* key) {
  return static_cast<std::uint32_t>(
      ReadSettingInt(settings_key::kSetup, key, static_cast<std::int32_t>(kVoiceLevelDefault)));
}

// Stores the value as unsigned decimal text in the setup section.
BOOL WriteUnsigned(const char* key, std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return WriteSettingString(settings_key::kSetup, key, text);
}

}  // namespace

VoiceSettingsActions DefaultVoiceSettingsActions() {
  VoiceSettingsActions actions;
  actions.engine = &TheVoiceEngine;
  actions.restart = &RestartVoiceSystem;
  actions.started = &VoiceSystemStarted;
  return actions;
}

void SetVoiceSettingsActions(const VoiceSettingsActions& actions) { Actions() = actions; }

// Names the highest set bit, counting from 1: mask 0x1 gives "Button 1", 0x8 gives "Button 4", and
// 0x9 also gives "Button 4".
std::string JoystickButtonText(std::uint32_t mask) {
  if (mask == 0) return "None";
  return "Button " + std::to_string(std::bit_width(mask));
}

// An empty label stands for the default device, and labels are compared by the device names taken
// from them. So going from "" to the default's own label is no change.
bool VoiceDeviceChanged(std::string_view configured, std::string_view chosen, std::string_view defaultLabel) {
  const auto device = [&](std::string_view label) {
    return DeviceNameFromLabel(label.empty() ? defaultLabel : label);
  };
  return device(configured) != device(chosen);
}

CVoiceSettingsDlg::CVoiceSettingsDlg() : CDialogEx(kVoiceSettingsTemplate), actions_(Actions()) {}

// The brush is created lazily by ControlColour and freed here, after the window is gone.
CVoiceSettingsDlg::~CVoiceSettingsDlg() {
  if (g_pVoiceSettingsDlg.load() == this) g_pVoiceSettingsDlg = nullptr;
  DestroyWindow();
  if (brush_ != 0) DeleteObject(brush_);
}

// The sliders are attached only once the base has handled WM_CREATE. OnShow runs after the base
// has shown the window. For colour messages, a zero from ControlColour falls through to the
// default handling.
LRESULT CVoiceSettingsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CDialogEx::WindowProc(message, wParam, lParam);
      AddControl(inputSlider_, kVoiceInputSliderId);
      AddControl(outputSlider_, kVoiceOutputSliderId);
      return result;
    }
    case WM_SHOWWINDOW: {
      const LRESULT result = CDialogEx::WindowProc(message, wParam, lParam);
      if (wParam != 0) OnShow();
      return result;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (const LRESULT brush = ControlColour(static_cast<HDC>(wParam), static_cast<HWND>(lParam));
          brush != 0) {
        return brush;
      }
      break;
    default:
      break;
  }
  return CDialogEx::WindowProc(message, wParam, lParam);
}

// Colours the unused labels, the listed controls and the listed combos, including each combo's
// edit and list children, which are found by their parent's id. Labels draw their text
// transparently; other controls get the background colour behind their text. Anything else returns
// 0, which leaves the default drawing.
LRESULT CVoiceSettingsDlg::ControlColour(HDC dc, HWND control) {
  const int id = ::GetDlgCtrlID(control);
  const bool label = (id >= kFirstLabelId && id <= kLastLabelId) ||
                     std::find(kColouredControls.begin(), kColouredControls.end(), id) != kColouredControls.end();
  // A combo's edit and list parts are its own children.
  const int parentId = ::GetDlgCtrlID(::GetParent(control));
  const bool combo = std::find(kColouredCombos.begin(), kColouredCombos.end(), id) != kColouredCombos.end() ||
                     std::find(kColouredCombos.begin(), kColouredCombos.end(), parentId) != kColouredCombos.end();
  if (!label && !combo) return 0;
  // Created once on first need and reused for every later colour message.
  if (brush_ == 0) brush_ = CreateSolidBrush(kLabelBackground);
  SetTextColor(dc, Klib().Colour(kColourNormal));
  SetBkColor(dc, kLabelBackground);
  if (label) SetBkMode(dc, TRANSPARENT);
  return static_cast<LRESULT>(brush_);
}

// The callback and its owner are cleared first, so the reset, tick and band steps run with no
// callback attached. The dialog pointer and slider id are then stored in m_p2 and m_p3 for
// LevelCallback. Only the final SetPos runs with the callback in place.
void CVoiceSettingsDlg::SetUpSlider(CSliderCtrlEx& slider, int id, std::uint32_t level) {
  slider.m_Callback = nullptr;
  slider.m_p2 = 0;
  slider.m_p3 = 0;
  slider.colorList.clear();
  slider.ResetRange();
  slider.SetTicFreq(kSliderTicks);
  for (const LevelBand& band : kLevelBands) slider.AddColor(band.low, band.high, band.start, band.end);
  int min = 0;
  int max = 0;
  // Sets the range it reads back, with redraw on, so the slider is repainted with its new bands.
  slider.GetRange(min, max);
  slider.SetRange(min, max, TRUE);
  slider.m_p2 = reinterpret_cast<std::uintptr_t>(this);
  slider.m_p3 = static_cast<std::uintptr_t>(id);
  slider.m_Callback = &CVoiceSettingsDlg::LevelCallback;
  // A stored level above kVoiceLevelMax is shown at kVoiceLevelMax.
  slider.SetPos(static_cast<int>(std::min(level, kVoiceLevelMax)));
}

// The joystick number defaults to 1, the keys and button mask to 0. Device labels are read into
// buffers of kVoiceDeviceNameSize characters, and an empty label means the default device.
void CVoiceSettingsDlg::ReadSettings() {
  using namespace settings_key;
  inputLevel_ = ReadLevel(kVoiceInputLevel);
  outputLevel_ = ReadLevel(kVoiceOutputLevel);
  keys_ = static_cast<std::uint32_t>(ReadSettingInt(kSetup, kVoiceKeys, 0));
  joystickMask_ = static_cast<std::uint32_t>(ReadSettingInt(kSetup, kVoiceJoystickButton, 0));
  joystickNumber_ = ReadSettingInt(kSetup, kVoiceJoystickNumber, 1);
  std::array<char, kVoiceDeviceNameSize> input{};
  std::array<char, kVoiceDeviceNameSize> output{};
  ReadSettingString(kSetup, kVoiceInputDevice, "", input);
  ReadSettingString(kSetup, kVoiceOutputDevice, "", output);
  inputLabel_ = input.data();
  outputLabel_ = output.data();
}

BOOL CVoiceSettingsDlg::OnInitDialog() {
  if (!CDialogEx::OnInitDialog()) return FALSE;
  ReadSettings();
  VoiceEngine& engine = actions_.engine();
  // The engine gets the stored keys, button mask and devices at creation, before the dialog is
  // ever shown.
  engine.SetPushToTalkKeys(keys_);
  engine.SetJoystickButtonMask(joystickMask_);
  engine.SetDeviceNames(inputLabel_, outputLabel_);
  SetUpSlider(inputSlider_, kVoiceInputSliderId, inputLevel_);
  SetUpSlider(outputSlider_, kVoiceOutputSliderId, outputLevel_);
  // The gains follow the stored levels now: a dialog never shown never paints its sliders.
  OnLevelPosition(kVoiceInputSliderId, inputSlider_.GetPos());
  OnLevelPosition(kVoiceOutputSliderId, outputSlider_.GetPos());
  if (auto* numbers = dynamic_cast<CComboBox*>(GetDlgItem(kVoiceJoystickNumberId))) {
    numbers->ResetContent();
    // Item n-1 is joystick n; OnShow and OnOK both rely on that offset.
    for (int n = 1; n <= kVoiceJoystickCount; ++n) numbers->AddString(std::to_string(n).c_str());
  }
  return TRUE;
}

// Static trampoline for the slider. owner is the dialog from m_p2 and id the slider id from m_p3.
// An owner of 0, as during SetUpSlider, is ignored.
int CVoiceSettingsDlg::LevelCallback(std::uintptr_t owner, std::uintptr_t id, int position, int /*dragging*/) {
  if (owner != 0) reinterpret_cast<CVoiceSettingsDlg*>(owner)->OnLevelPosition(static_cast<int>(id), position);
  return 0;
}

void CVoiceSettingsDlg::OnLevelPosition(int sliderId, int position) {
  // The position is clamped to 0..kVoiceLevelMax and kept as that slider's level, which OnOK
  // saves. Unknown slider ids are ignored.
  const auto level = static_cast<std::uint32_t>(std::clamp(position, 0, static_cast<int>(kVoiceLevelMax)));
  if (sliderId == kVoiceInputSliderId) {
    inputLevel_ = level;
  } else if (sliderId == kVoiceOutputSliderId) {
    outputLevel_ = level;
  } else {
    return;
  }
  ShowLevel(sliderId, DbFromLevel(level));
}

// While the engine is closing, the gain is neither stored nor applied, and the text shows the last
// dB applied for that slider.
void CVoiceSettingsDlg::ShowLevel(int sliderId, float db) {
  VoiceEngine& engine = actions_.engine();
  const bool input = sliderId == kVoiceInputSliderId;
  if (!engine.Closing()) {
    if (input) {
      inputDb_ = db;
      engine.SetInputLevelDb(db);
    } else {
      outputDb_ = db;
      engine.SetOutputLevelDb(db);
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", static_cast<double>(input ? inputDb_ : outputDb_));
  if (CWnd* shown = GetDlgItem(input ? kVoiceInputLevelTextId : kVoiceOutputLevelTextId)) shown->SetWindowText(text);
}

void CVoiceSettingsDlg::ShowJoystickButton() {
  if (CWnd* shown = GetDlgItem(kVoiceJoystickButtonId)) shown->SetWindowText(JoystickButtonText(joystickMask_).c_str());
}

void CVoiceSettingsDlg::TakeJoystickButtons(std::uint32_t buttons) {
  // Empty masks and a hidden dialog are ignored, so buttons are captured only while the dialog is
  // open. The mask reaches the engine at once but is saved only on OK.
  if (buttons == 0 || !IsWindowVisible()) return;
  joystickMask_ = buttons;
  actions_.engine().SetJoystickButtonMask(buttons);
  ShowJoystickButton();
}

void CVoiceSettingsDlg::CentreOnScreen() {
  RECT window{};
  GetWindowRect(&window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // Centres on the primary screen, whose size SM_CXSCREEN and SM_CYSCREEN give.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CVoiceSettingsDlg::OnShow() {
  CentreOnScreen();
  // The enabled box is checked on every show. A keys_ of 0 checks the Win box, 1 checks the
  // capital box, and any other value checks neither.
  if (auto* enabled = dynamic_cast<CButton*>(GetDlgItem(kVoiceEnabledId))) enabled->SetCheck(BST_CHECKED);
  auto* win = dynamic_cast<CButton*>(GetDlgItem(kVoiceKeysWinId));
  auto* capital = dynamic_cast<CButton*>(GetDlgItem(kVoiceKeysCapitalId));
  if (win != nullptr && capital != nullptr) {
    win->SetCheck(keys_ == 0 ? BST_CHECKED : BST_UNCHECKED);
    capital->SetCheck(keys_ == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  ShowJoystickButton();
  // A stored number of 0 becomes 1, so the selection index is never -1.
  if (joystickNumber_ == 0) joystickNumber_ = 1;
  if (auto* numbers = dynamic_cast<CComboBox*>(GetDlgItem(kVoiceJoystickNumberId))) {
    numbers->SetCurSel(joystickNumber_ - 1);
  }
  // The device combos are filled only once the voice system has started; until then they stay as
  // they were.
  if (actions_.started()) FillDevices();
}

void CVoiceSettingsDlg::FillDevices() {
  auto* inputs = dynamic_cast<CComboBox*>(GetDlgItem(kVoiceInputDeviceId));
  auto* outputs = dynamic_cast<CComboBox*>(GetDlgItem(kVoiceOutputDeviceId));
  if (inputs == nullptr || outputs == nullptr) return;
  ComboDeviceList inputList(*inputs);
  ComboDeviceList outputList(*outputs);
  VoiceEngine& engine = actions_.engine();
  // If the engine reports no devices, the default labels and the selections are left unchanged.
  if (engine.FillDeviceLists(&inputList, &outputList) <= 0) return;
  defaultInputLabel_ = engine.DefaultInputLabel();
  defaultOutputLabel_ = engine.DefaultOutputLabel();
  SelectLabel(kVoiceInputDeviceId, inputLabel_, defaultInputLabel_);
  SelectLabel(kVoiceOutputDeviceId, outputLabel_, defaultOutputLabel_);
}

void CVoiceSettingsDlg::SelectLabel(int comboId, const std::string& label, const std::string& defaultLabel) {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(comboId));
  if (combo == nullptr) return;
  const std::string& wanted = label.empty() ? defaultLabel : label;
  // A label missing from the list gives CB_ERR, which clears the selection.
  combo->SetCurSel(combo->FindStringExact(-1, wanted.c_str()));
}

std::string CVoiceSettingsDlg::ComboText(int comboId) const {
  std::string text;
  if (CWnd* combo = GetDlgItem(comboId)) combo->GetWindowText(text);
  // Cut to kVoiceDeviceNameSize - 1 characters so it fits the settings buffer with its terminator.
  return text.substr(0, kVoiceDeviceNameSize - 1);
}

void CVoiceSettingsDlg::OnOK() {
  using namespace settings_key;
  const auto* win = dynamic_cast<CButton*>(GetDlgItem(kVoiceKeysWinId));
  const auto* capital = dynamic_cast<CButton*>(GetDlgItem(kVoiceKeysCapitalId));
  // With neither radio checked, keys_ keeps its previous value. With no joystick selected, 1 is
  // saved.
  if (win != nullptr && win->GetCheck() == BST_CHECKED) {
    keys_ = 0;
  } else if (capital != nullptr && capital->GetCheck() == BST_CHECKED) {
    keys_ = 1;
  }
  const auto* numbers = dynamic_cast<CComboBox*>(GetDlgItem(kVoiceJoystickNumberId));
  const int selected = numbers != nullptr ? numbers->GetCurSel() : CB_ERR;
  joystickNumber_ = selected >= 0 ? selected + 1 : 1;

  WriteUnsigned(kVoiceKeys, keys_);
  WriteUnsigned(kVoiceInputLevel, inputLevel_);
  WriteUnsigned(kVoiceOutputLevel, outputLevel_);
  WriteSettingInt(kSetup, kVoiceJoystickButton, static_cast<std::int32_t>(joystickMask_));
  // The writer also gives the 100-ms poll the new number.
  WriteSettingInt(kSetup, kVoiceJoystickNumber, joystickNumber_);

  VoiceEngine& engine = actions_.engine();
  engine.SetPushToTalkKeys(keys_);
  const std::string oldInput = inputLabel_;
  const std::string oldOutput = outputLabel_;
  // A combo left empty (voice not started yet, no device) chose nothing: the
  // stored label stays, and voice is not restarted for it.
  const auto chosen = [this](int comboId, const std::string& stored) {
    std::string text = ComboText(comboId);
    return text.empty() ? stored : text;
  };
  inputLabel_ = chosen(kVoiceInputDeviceId, oldInput);
  outputLabel_ = chosen(kVoiceOutputDeviceId, oldOutput);
  WriteSettingString(kSetup, kVoiceInputDevice, inputLabel_.c_str());
  WriteSettingString(kSetup, kVoiceOutputDevice, outputLabel_.c_str());
  // Voice restarts only when a resolved device differs. Changing "" to the default's own label
  // saves the label but does not restart.
  if (VoiceDeviceChanged(oldInput, inputLabel_, defaultInputLabel_) ||
      VoiceDeviceChanged(oldOutput, outputLabel_, defaultOutputLabel_)) {
    engine.SetDeviceNames(inputLabel_, outputLabel_);
    actions_.restart();
  }
  ShowWindow(SW_HIDE);
}

void CVoiceSettingsDlg::OnCancel() { ShowWindow(SW_HIDE); }

// The low word is matched against key codes as well as control ids. Enter and the save button both
// run OnOK. Tab moves focus from the control whose id is in lParam to the next tab stop, or to the
// previous one while Shift is held.
BOOL CVoiceSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kSelectAllOfControl:
      if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(static_cast<int>(lParam)))) edit->SetSel(0, -1);
      return TRUE;
    case kKeyTab: {
      const HWND from = ::GetDlgItem(m_hWnd, static_cast<int>(lParam));
      if (const HWND next = GetNextDlgTabItem(m_hWnd, from, ShiftHeld() ? TRUE : FALSE); next != 0) SetFocus(next);
      return TRUE;
    }
    case kKeyEnter:
    case kVoiceSaveId:
      OnOK();
      return TRUE;
    case kKeyEscape:
      OnCancel();
      return TRUE;
    default:
      return CDialogEx::OnCommand(wParam, lParam);
  }
}

void TakeVoiceJoystickButtons(std::uint32_t buttons) {
  // Forwards to the open dialog, if any. TakeJoystickButtons then drops the buttons unless the
  // dialog is visible.
  if (CVoiceSettingsDlg* dialog = g_pVoiceSettingsDlg.load()) dialog->TakeJoystickButtons(buttons);
}
