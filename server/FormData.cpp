#include "server/FormData.h"

#include <algorithm>
#include <cctype>

namespace service {

namespace {

// A part's header block (its Content-Disposition and Content-Type lines): a file name and a type take a few
// hundred bytes; anything far longer is not a form any client sends.
constexpr std::size_t kMaxPartHeaderBytes = 8 * 1024;

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Walks `value; name=token; name="quoted \"text\""` parameters of a header, calling `each(name, value)`.
// Answers the part before the first ';' (the value itself).
template <typename Each> std::string_view parameters(std::string_view header, Each each) {
    const std::size_t semi = header.find(';');
    const std::string_view first = trim(header.substr(0, semi));
    std::size_t i = semi == std::string_view::npos ? header.size() : semi + 1;
    while (i < header.size()) {
        // The nearer of the two only: looking for the '=' alone would scan to the end of the header again for
        // every parameter without a value, quadratic in a header of many ';'.
        const std::size_t eq = header.find_first_of("=;", i);
        if (eq == std::string_view::npos || header[eq] == ';') {
            // A parameter without a value: skip it.
            i = eq == std::string_view::npos ? header.size() : eq + 1;
            continue;
        }
        const std::string_view name = trim(header.substr(i, eq - i));
        std::size_t j = eq + 1;
        while (j < header.size() && (header[j] == ' ' || header[j] == '\t')) {
            ++j;
        }
        std::string value;
        if (j < header.size() && header[j] == '"') {
            for (++j; j < header.size() && header[j] != '"'; ++j) {
                if (header[j] == '\\' && j + 1 < header.size()) {
                    ++j;
                }
                value += header[j];
            }
            const std::size_t after = header.find(';', j);
            i = after == std::string_view::npos ? header.size() : after + 1;
        } else {
            const std::size_t end = header.find(';', j);
            value = std::string(trim(header.substr(j, end == std::string_view::npos ? end : end - j)));
            i = end == std::string_view::npos ? header.size() : end + 1;
        }
        each(name, value);
    }
    return first;
}

} // namespace

std::string formBoundary(std::string_view contentType) {
    std::string boundary;
    const std::string_view type =
        parameters(contentType, [&](std::string_view name, const std::string& value) {
            if (sameText(name, "boundary") && boundary.empty()) {
                boundary = value;
            }
        });
    if (!sameText(type, "multipart/form-data") || boundary.size() > 200) {
        return {};
    }
    return boundary;
}

bool parseForm(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts,
               std::size_t maxParts) {
    parts.clear();
    if (boundary.empty()) {
        return false;
    }
    const std::string delimiter = "--" + std::string(boundary);
    const std::string separator = "\r\n" + delimiter;
    std::size_t pos = 0;
    if (body.substr(0, delimiter.size()) != delimiter) {
        // A preamble before the first delimiter is allowed and ignored.
        pos = body.find(separator);
        if (pos == std::string_view::npos) {
            return false;
        }
        pos += 2;
    }
    pos += delimiter.size();
    while (true) {
        if (body.substr(pos, 2) == "--") {
            return true; // the closing delimiter; an epilogue after it is ignored
        }
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) {
            ++pos;
        }
        if (body.substr(pos, 2) != "\r\n") {
            return false;
        }
        pos += 2;
        if (parts.size() == maxParts) {
            return false;
        }

        std::size_t contentStart = 0;
        std::string_view headers;
        if (body.substr(pos, 2) == "\r\n") {
            contentStart = pos + 2;
        } else {
            // Looked for within the cap only: a body that never ends its headers is not read to its end.
            std::size_t end = body.substr(pos, kMaxPartHeaderBytes + 4).find("\r\n\r\n");
            if (end == std::string_view::npos) {
                return false;
            }
            end += pos;
            headers = body.substr(pos, end - pos);
            contentStart = end + 4;
        }
        const std::size_t next = body.find(separator, contentStart);
        if (next == std::string_view::npos) {
            return false;
        }

        FormPart part;
        bool formData = false;
        while (!headers.empty()) {
            const std::size_t eol = headers.find("\r\n");
            const std::string_view line = headers.substr(0, eol);
            headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                return false;
            }
            const std::string_view name = trim(line.substr(0, colon));
            const std::string_view value = trim(line.substr(colon + 1));
            if (sameText(name, "Content-Disposition")) {
                const std::string_view kind =
                    parameters(value, [&](std::string_view key, const std::string& v) {
                        if (sameText(key, "name")) {
                            part.name = v;
                        } else if (sameText(key, "filename")) {
                            part.filename = v;
                        }
                    });
                formData = sameText(kind, "form-data");
            } else if (sameText(name, "Content-Type")) {
                part.contentType = std::string(value);
            }
        }
        if (!formData || part.name.empty()) {
            return false;
        }
        part.content = body.substr(contentStart, next - contentStart);
        parts.push_back(std::move(part));
        pos = next + separator.size();
    }
}

} // namespace service
