/*
 * Splits each refused entry and each prompt into lower-case words, and refuses a prompt when all
 * the words of an entry appear in it as one contiguous run. The constructor drops entries that
 * yield no words, so refusedEntry skips splitting the prompt when no entry remains.
 */
#include "server/ContentPolicy.h"

#include <cctype>

namespace service {

namespace {

// Lower-case words of letters and digits; anything else separates. Bytes of UTF-8 sequences count as
// letters, so words in other scripts stay whole.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c >= 0x80) {
            current.push_back(static_cast<char>(std::tolower(c)));
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        out.push_back(std::move(current));
    }
    return out;
}

} // namespace

ContentPolicy::ContentPolicy(const std::vector<std::string>& refused) {
    for (const std::string& entry : refused) {
        std::vector<std::string> w = words(entry);
        if (!w.empty()) {
            m_entries.push_back(std::move(w));
        }
    }
}

std::string ContentPolicy::refusedEntry(std::string_view prompt) const {
    if (m_entries.empty()) {
        return {};
    }
    const std::vector<std::string> text = words(prompt);
    for (const auto& entry : m_entries) {
        // Slides each entry over every start position; because the bound is written as i +
        // entry.size() <= text.size(), an entry longer than the prompt matches nothing and the
        // unsigned subtraction never wraps.
        for (size_t i = 0; i + entry.size() <= text.size(); ++i) {
            bool match = true;
            for (size_t k = 0; k < entry.size() && match; ++k) {
                match = text[i + k] == entry[k];
            }
            if (match) {
                // The answer is rebuilt from the normalized words, so an entry configured as "Red
                // Carpet" is reported as "red carpet"; entries are tried in configuration order
                // and the first match wins.
                std::string joined;
                for (const std::string& w : entry) {
                    joined += (joined.empty() ? "" : " ") + w;
                }
                return joined;
            }
        }
    }
    return {};
}

} // namespace service
