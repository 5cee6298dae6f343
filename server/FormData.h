// multipart/form-data bodies, as the app's client and any HTML form send them: the boundary from the
// Content-Type and the parts of a body. Outside input: every malformed body is an answer, never a crash.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct FormPart {
    std::string name;
    std::string filename;     // empty when the part is not a file
    std::string contentType;  // empty when not given
    std::string_view content; // into the parsed body
};

// The boundary of a multipart/form-data content type; empty when the type is another one or names none.
std::string formBoundary(std::string_view contentType);

// Splits `body` into its parts, in order; false when it is not a well-formed form (no opening or closing
// delimiter, a part without a name, headers that do not end within 8 KiB, more than `maxParts` parts).
// Time linear in the body's length, whatever it holds.
bool parseForm(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts,
               std::size_t maxParts = 64);

} // namespace service
