#pragma once
// A channel's address line as its sources: the line's grammar (AddressLine.h) and the address
// policy (AddressPolicy.h) in one pass. The player and the importer both read a line this way,
// so a list the importer wrote plays as the line it came from.

#include "AddressLine.h"
#include "AddressPolicy.h"

#include <string>
#include <string_view>
#include <vector>

namespace zentavi {

struct LineSource {
    // As the line writes it, without the blanks around it: lists write "address $label" and
    // "address #backup", and FFmpeg would ask for "address%20".
    std::string address;
    AddressVerdict verdict; // kind, scheme, the address as opened, or why it is refused
    std::vector<RequestHeader> headers;
    // Why the source may not be played though its address may (a header that would splice a
    // line into the request); null when it may.
    const char *refusal = nullptr;
};

// In the line's order; nothing for a line longer than kMaxAddressLineBytes.
std::vector<LineSource> lineSources(std::string_view line);

} // namespace zentavi
