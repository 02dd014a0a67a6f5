/*
 * Places the protocol debug toggle and the way-node dump into the chat's debug action slots.
 */
#include "app/debug_commands.h"

#include "core/protocol_debug.h"
#include "dialogs/chat_dialog.h"
#include "dialogs/debug_lists.h"

void ToggleDebugProtocol() {
  PrintDebugOutput({DebugProtocolLine(ToggleProtocolDebug())});
}

void AddDebugChatActions(ChatActions& actions) {
  actions.toggleDebug = &ToggleDebugProtocol;
  actions.dumpWayList = &DumpNodes;
}
