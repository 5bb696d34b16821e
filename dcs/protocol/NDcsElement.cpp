/*
 * Trims, upper-cases, splits and cleans text for the DCS classes, through static functions that
 * share no state beyond the constants of the class. Split runs its input through Trim first, so
 * both of its modes work on text without outer blanks. RemoveSpecialChars takes the framing bytes
 * out of a packet before its record lines are decoded.
 */
#include "dcs/protocol/NDcsElement.h"

#include <cctype>

const std::string NDcsElement::mEOL = "\r\n";

std::string NDcsElement::Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string NDcsElement::Ucase(const std::string& text)
{
    std::string result(text);
    for (char& c : result) {
        // toupper takes the value of an unsigned char; a plain negative char would be outside its
        // domain.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

unsigned int NDcsElement::Split(const std::string& text, const std::string& separators,
                                std::vector<std::string>& out)
{
    const std::string trimmed = Trim(text);
    out.clear();

    if (separators == ";") {
        // All semicolons at the end are cut off here and come back as one empty field below:
        // "A;;B;;" leaves "A;;B", which gives "A", "" and "B", and the last check adds one "", so
        // 4 fields.
        const auto lastField = trimmed.find_last_not_of(';');
        const std::string prefix =
            lastField == std::string::npos ? std::string() : trimmed.substr(0, lastField + 1);
        std::string::size_type start = 0;
        while (true) {
            const auto next = prefix.find(';', start);
            if (next == std::string::npos) {
                out.push_back(prefix.substr(start));
                break;
            }
            out.push_back(prefix.substr(start, next - start));
            start = next + 1;
        }
        // The loop has already pushed the empty prefix of an empty text or of ";", so both come
        // out as two empty fields.
        if (trimmed.empty() || trimmed.back() == ';') {
            out.emplace_back();
        }
    } else {
        std::string::size_type pos = 0;
        while (pos < trimmed.size()) {
            // Runs of separators are skipped as a whole, so this mode yields no empty field, and
            // an empty text yields none at all.
            const auto begin = trimmed.find_first_not_of(separators, pos);
            if (begin == std::string::npos) {
                break;
            }
            auto end = trimmed.find_first_of(separators, begin);
            if (end == std::string::npos) {
                end = trimmed.size();
            }
            out.push_back(trimmed.substr(begin, end - begin));
            pos = end;
        }
    }
    return static_cast<unsigned int>(out.size());
}

std::string NDcsElement::RemoveSpecialChars(const std::string& text)
{
    // Every byte is written and the write position moves on past the kept
    // ones only: a received packet is thousands of bytes.
    std::string result(text.size(), '\0');
    char* out = result.data();
    for (const char c : text) {
        *out = c;
        out += (c != mStartOfMessage && c != mCRC && c != mEndOfMessage && c != mEOF) ? 1 : 0;
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    // NUL bytes go from the end only; those inside the text stay, as a binary payload may hold
    // them.
    while (!result.empty() && result.back() == '\0') {
        result.pop_back();
    }
    return result;
}
