#pragma once
// The grammar of one address line of a channel list, as real lists write it:
//
//   line        = alternative *( separator alternative )
//   separator   = "#" / "#@"                          only where a known scheme:// follows
//   alternative = address [ "$" label ] [ "|" header *( "&" header ) ]
//   header      = name "=" value                      name: User-Agent, Referer (Referrer),
//                                                     Origin, Cookie, in any case; the value
//                                                     percent-encoded, "&" splitting only
//                                                     before a known name
//
// Backup addresses are tried in order; a label ("线路1") is never sent; headers go with every
// request of that alternative. Anything that does not parse as a label or a header list stays
// part of the address, so an address keeps its own '#', '$' and '|'.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentavi {

struct RequestHeader {
    std::string name; // as HTTP spells it: User-Agent, Referer, Origin, Cookie
    std::string value;

    friend bool operator==(const RequestHeader &, const RequestHeader &) = default;
};

struct AddressAlternative {
    std::string address; // what the address policy judges, without label and headers
    std::vector<RequestHeader> headers;
    // Why the alternative may not be played though its address may (a header that would splice
    // a line into the request); null when it may.
    const char *refusal = nullptr;

    friend bool operator==(const AddressAlternative &a, const AddressAlternative &b) {
        return a.address == b.address && a.headers == b.headers &&
               (a.refusal == nullptr) == (b.refusal == nullptr);
    }
};

// Splits a trimmed address line; a line longer than kMaxAddressLineBytes gives nothing.
std::vector<AddressAlternative> parseAddressLine(std::string_view line);

// The header list as an address line writes it ("|User-Agent=a%20b&Referer=…"), for the importer.
std::string headerSuffix(const std::vector<RequestHeader> &headers);

// A header's name as HTTP spells it, or empty when it is not one a list may set.
std::string_view knownHeaderName(std::string_view name);

} // namespace zentavi
