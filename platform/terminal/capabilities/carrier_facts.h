// What the carriers people run the program in really do where their
// terminfo entries say otherwise: one table of facts, each row with the
// version it was checked on. A carrier is known by what it answers to the
// start-up queries (XTVERSION, DA2) or, where it answers neither, by TERM.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "platform/terminal/capabilities/terminal_queries.h"

namespace platform {

enum class Carrier : uint8_t { Unknown, Tmux, GnuScreen, Dvtm };

struct CarrierIdentity {
  Carrier carrier = Carrier::Unknown;
  // major * 10000 + minor * 100 + patch (tmux's letter counts as the patch:
  // 3.3a is 30301, GNU screen's DA2 gives 40900 for 4.09.00); -1: not known.
  int version = -1;
  friend bool operator==(const CarrierIdentity&, const CarrierIdentity&) = default;
};

// Who the terminal is, from its answers and TERM.
CarrierIdentity carrier_identify(const QueryFindings& findings, std::string_view term);

// The capabilities with the facts of the carrier's rows put in.
TerminalCapabilities carrier_facts_apply(TerminalCapabilities capabilities, const CarrierIdentity& carrier);

// The capabilities of the entry with what the answers to the start-up
// queries showed: the carrier's facts, and REP only as the terminal did it.
TerminalCapabilities capabilities_shown(TerminalCapabilities capabilities, const QueryFindings& findings);

}  // namespace platform
