#include "platform/terminal/capabilities/carrier_facts.h"

#include <charconv>
#include <optional>

namespace platform {
namespace {

// GNU screen's DA2 answer starts with 83 ('S'), tmux's with 84 ('T').
constexpr int kScreenSecondaryId = 83;

// One carrier's facts. A fact that adds a capability holds from the version
// it was checked on; one that takes a capability away holds for every
// version, as leaving a feature unused is never wrong.
struct CarrierFact {
  Carrier carrier;
  const char* checked_on;  // the version the row was checked on (scripts in the carriers' notes)
  int from_version;        // the version the added facts hold from; -1: any
  std::optional<bool> back_colour_erase;  // nullopt: as the entry says
  std::optional<bool> erase_characters;
};

constexpr CarrierFact kCarrierFacts[] = {
    // ED, EL and ECH fill with the current background (seen through a
    // client); tmux-256color lists neither bce nor ech.
    {Carrier::Tmux, "3.3a", 30301, true, true},
    // ED, EL and ECH fill with the default background (unless the user's
    // configuration says defbce on), whatever TERM the user set inside.
    {Carrier::GnuScreen, "4.09.00", -1, false, std::nullopt},
    // ED, EL and ECH fill with the current background; dvtm-256color lists
    // neither. 0.15 is the last release, and TERM tells no version.
    {Carrier::Dvtm, "0.15", -1, true, true},
};

// "3.3a" as 30301; -1 for anything else ("next-3.4", say).
int tmux_version(std::string_view text) {
  const char* const end = text.data() + text.size();
  int major = 0, minor = 0;
  const auto [dot, major_error] = std::from_chars(text.data(), end, major);
  if (major_error != std::errc{} || dot == end || *dot != '.') return -1;
  auto [rest, minor_error] = std::from_chars(dot + 1, end, minor);
  if (minor_error != std::errc{} || major > 99 || minor > 99) return -1;
  int letter = 0;
  if (rest != end && *rest >= 'a' && *rest <= 'z') letter = *rest++ - 'a' + 1;
  return rest == end ? major * 10000 + minor * 100 + letter : -1;
}

bool fact_holds(const CarrierFact& fact, const CarrierIdentity& carrier, bool adds) {
  if (fact.carrier != carrier.carrier) return false;
  return !adds || fact.from_version < 0 || carrier.version >= fact.from_version;
}

// A fact put into one capability.
void fact_put(const std::optional<bool>& fact, const CarrierFact& row, const CarrierIdentity& carrier, bool& capability) {
  if (fact && fact_holds(row, carrier, *fact)) capability = *fact;
}

}  // namespace

CarrierIdentity carrier_identify(const QueryFindings& findings, std::string_view term) {
  constexpr std::string_view kTmux = "tmux ";
  if (findings.version.starts_with(kTmux)) {
    return {Carrier::Tmux, tmux_version(std::string_view(findings.version).substr(kTmux.size()))};
  }
  if (findings.secondary_id == kScreenSecondaryId) return {Carrier::GnuScreen, findings.secondary_version};
  // dvtm answers neither query; its TERM goes wherever its windows' shells do.
  if (term.starts_with("dvtm")) return {Carrier::Dvtm, -1};
  return {};
}

TerminalCapabilities carrier_facts_apply(TerminalCapabilities capabilities, const CarrierIdentity& carrier) {
  for (const CarrierFact& row : kCarrierFacts) {
    fact_put(row.back_colour_erase, row, carrier, capabilities.back_colour_erase);
    fact_put(row.erase_characters, row, carrier, capabilities.erase_characters);
  }
  return capabilities;
}

TerminalCapabilities capabilities_shown(TerminalCapabilities capabilities, const QueryFindings& findings) {
  capabilities = carrier_facts_apply(std::move(capabilities), carrier_identify(findings, capabilities.name));
  capabilities.repeat_character = findings.repeat_ascii;
  capabilities.repeat_other = findings.repeat_other;
  return capabilities;
}

}  // namespace platform
