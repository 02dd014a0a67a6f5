/*
 * Keeps the own aircraft snapshot behind one mutex, with each setter replacing one group under the
 * lock and running the test hook while the lock is held. The writes that can change the
 * transponder mode character (SetRadioData, Update and Reset) capture the mode inside the lock.
 * They compare it only after the lock is released and then notify the UI hook. The global instance
 * is created on first use and is never freed.
 */
#include "core/own_aircraft_state.h"

#include <utility>

#include "core/text_fields.h"
#include "core/transponder_mode_hook.h"

namespace {
// Outside the lock: the hook's window may read the state at once.
void TellIfModeMoved(char before, char after) {
  // Writing the same mode again sends no notice.
  if (before != after) ui_hook::TransponderModeChanged();
}
}  // namespace

OwnAircraftSnapshot DefaultOwnAircraft() {
  OwnAircraftSnapshot state;
  CopyCut(state.model.title.data(), state.model.title.size(), kOwnDefaultTitle);
  // The title shown to peers starts out equal to the local title.
  CopyCut(state.model.titleForPeers.data(), state.model.titleForPeers.size(), kOwnDefaultTitle);
  CopyCut(state.model.icaoType.data(), state.model.icaoType.size(), kOwnDefaultIcaoType);
  return state;
}

OwnAircraftState::OwnAircraftState() : state_(DefaultOwnAircraft()) {}

OwnAircraftSnapshot OwnAircraftState::Snapshot() const {
  std::lock_guard guard(lock_);
  Held();
  return state_;
}

OwnFlightData OwnAircraftState::Flight() const {
  std::lock_guard guard(lock_);
  // Unlike the other accessors, this one does not run the test hook.
  return state_.flight;
}

void OwnAircraftState::SetFlightData(const OwnFlightData& flight) {
  std::lock_guard guard(lock_);
  Held();
  state_.flight = flight;
}

void OwnAircraftState::SetRadioData(const OwnRadioData& radios) {
  char before = 0;
  {
    std::lock_guard guard(lock_);
    Held();
    before = state_.radios.transponderMode;
    state_.radios = radios;
    // The COM texts and selection flags in the working copies follow each radio update; the
    // working onGround value is left alone.
    state_.working.com1 = radios.com1;
    state_.working.com2 = radios.com2;
    state_.working.com1Selected = radios.com1Selected;
    state_.working.com2Selected = radios.com2Selected;
    state_.working.bothSelected = radios.bothSelected;
  }
  // The new mode is taken from the argument, which holds the same value just stored.
  TellIfModeMoved(before, radios.transponderMode);
}

void OwnAircraftState::SetControls(const OwnControls& controls) {
  std::lock_guard guard(lock_);
  Held();
  state_.controls = controls;
}

void OwnAircraftState::SetShortState(const OwnShortState& shortState) {
  std::lock_guard guard(lock_);
  Held();
  state_.shortState = shortState;
}

void OwnAircraftState::SetModel(const OwnModel& model) {
  std::lock_guard guard(lock_);
  Held();
  state_.model = model;
}

void OwnAircraftState::SetWorkingCopies(const OwnWorkingCopies& working) {
  std::lock_guard guard(lock_);
  Held();
  state_.working = working;
}

void OwnAircraftState::Update(const std::function<void(OwnAircraftSnapshot&)>& change) {
  char before = 0;
  char after = 0;
  {
    std::lock_guard guard(lock_);
    Held();
    before = state_.radios.transponderMode;
    change(state_);
    after = state_.radios.transponderMode;
  }
  TellIfModeMoved(before, after);
}

void OwnAircraftState::Reset() {
  char before = 0;
  char after = 0;
  {
    std::lock_guard guard(lock_);
    Held();
    before = state_.radios.transponderMode;
    state_ = DefaultOwnAircraft();
    after = state_.radios.transponderMode;
  }
  TellIfModeMoved(before, after);
}

void OwnAircraftState::SetHeldHookForTest(std::function<void()> hook) {
  std::lock_guard guard(lock_);
  heldHook_ = std::move(hook);
}

bool OwnAircraftState::HeldForTest() const {
  // If the lock cannot be taken, some thread holds it; if it can be taken, it is released at once
  // and the answer is no.
  if (!lock_.try_lock()) return true;
  lock_.unlock();
  return false;
}

OwnAircraftState& g_ownAircraft() {
  // Never destroyed: threads may still read it while the program ends.
  static auto* state = new OwnAircraftState();
  // The function-local static is initialised once, even when first called from several threads.
  return *state;
}
