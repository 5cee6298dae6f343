// The refused-content policy: a prompt that contains one of the configured words or phrases is answered
// with 403, the status the app reports as refused content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace service {

class ContentPolicy {
public:
    ContentPolicy() = default;
    // Each entry is a word or a phrase of words; matching is case-insensitive on whole words, so "ass"
    // refuses "ass" but not "class", and "red carpet" refuses "Red  carpet!" but not "redcarpet".
    explicit ContentPolicy(const std::vector<std::string>& refused);

    // The refused entry found in `prompt`, or empty. Only the prompt is read: a negative prompt lists what
    // the user does not want, often exactly these words.
    std::string refusedEntry(std::string_view prompt) const;

private:
    std::vector<std::vector<std::string>> m_entries; // each entry split into lower-case words
};

} // namespace service
